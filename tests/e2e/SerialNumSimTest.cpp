#include <QAction>
#include <QDir>
#include <QRadioButton>
#include <QTest>
#include <functional>

#include "app/AutoProgramOptions.h"
#include "app/SerialNumbering.h"
#include "core/IniFile.h"
#include "e2e/DeviceChangeSim.h"
#include "e2e/PlugAndProgSim.h"
#include "ui/dialogs/FileDialogOperator.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/QtPrompter.h"

namespace telvari::test {
namespace {

// The dialog's OK stores its values in the kind's section through the real
// driver, and the driver's settings load fills the dialog again.
TEST_F(WindowSim, SerialNumberValuesAreKeptInTheProgrammerKindsSettings) {
    TSerialNum& dialog = *window->SerialNum;
    window->Action("SerialNumbers")->trigger();
    dialog.ModeButton(snFlash)->click();
    dialog.SizeButtons[2]->click();
    dialog.heCurrentSerial->SetValue(0xFEDCBA98);
    dialog.heSerialLocation->SetValue(0x7FFC);
    dialog.Button2->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0x7FFC), 0xFE);
    EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0x7FFF), 0x98);
    EXPECT_EQ(window->Settings->GetInt("MORVEX ISP", "SERIALMODE", -7), snFlash);
    EXPECT_EQ(window->Settings->GetInt("MORVEX ISP", "SERIALSIZE", -7), 2);
    EXPECT_EQ(window->Settings->GetInt("MORVEX ISP", "SERIALLOC", -7), 0x7FFC);

    window->Host().SetSerialNumberValues({});
    window->Programmer->LoadSettings();
    const TSerialNumberValues loaded = window->Host().SerialNumberValues();
    EXPECT_EQ(loaded.CurrentSerial, 0xFEDCBA98u);
    EXPECT_EQ(loaded.SerialLocation, 0x7FFCu);
    EXPECT_EQ(loaded.Mode, snFlash);
    EXPECT_EQ(loaded.Size, 2);
    EXPECT_TRUE(dialog.ModeButton(snFlash)->isChecked());
}

// The kind's section keeps the number the way the project keeps it: from
// 0x80000000 up either unsigned or as the negative number of a 32-bit store.
TEST_F(DeviceChangeSim, SerialNumbersInTheKindsSettingsReadAsInAProject) {
    const struct {
        const char* Kind;
        const char* Device;
    } kinds[] = {{"MORVEX ISP", "ATmega328"}, {"MORVEX JTAG", "ATmega128"}, {"MORVEX TPI", "ATtiny10"},
                 {"MORVEX UPDI", "ATtiny1614"}};
    const struct {
        const char* Text;
        std::uint32_t Value;
    } numbers[] = {
        {"4294967295", 0xFFFFFFFFu}, {"2147483648", 0x80000000u}, {"-2", 0xFFFFFFFEu}, {"305419896", 0x12345678u}};
    for (const auto& kind : kinds) {
        for (const auto& number : numbers) {
            SCOPED_TRACE(std::string(kind.Kind) + " " + number.Text);
            Attach(kind.Device);
            Restart(LastSelection(kind.Kind, kind.Device) + "[" + kind.Kind + "]\r\nSERIALNUMBER=" + number.Text +
                    "\r\nSERIALLOC=" + number.Text + "\r\n");
            ASSERT_EQ(window->Programmer->HardwareName, kind.Kind);
            EXPECT_EQ(window->SerialNum->Values().CurrentSerial, number.Value);
            EXPECT_EQ(window->SerialNum->Values().SerialLocation, number.Value);
        }
    }
}

// A project that numbers its boards in the Flash from 0x30, opened from the
// command line, run in production and then left: the window is closed, or another
// project is opened, with the program's own question box and file dialogs.
class SerialNumProjectSim : public PlugAndProgSim {
protected:
    // The dialogs open in the test's folder, where the operator types the names.
    void SetUp() override {
        PlugAndProgSim::SetUp();
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.Path().string()));
    }
    void TearDown() override {
        PlugAndProgSim::TearDown();
        QDir::setCurrent(previousFolder_);
    }
    // The program starts anew with these arguments, shown, once the last run has ended.
    void Restart(const QStringList& arguments) {
        if (window->isVisible())
            window->close();
        else if (window->Programmer)
            window->Deinitialize();
        window.reset();
        window = std::make_unique<TMainWindow>(qtPrompter, dir.Path());
        qtPrompter.SetParent(window.get());
        window->RunCommand([&] { window->Initialize(arguments); });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void WriteProject(std::initializer_list<int> items) {
        std::string text = "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nFLASHFILE=" + dir.File("board.hex") +
                           "\r\nSERIALNUMBER=48\r\nSERIALLOC=32766\r\nSERIALMODE=1\r\nSERIALSIZE=0\r\n[AUTOPROGRAM]\r\n";
        for (int i = 0; i < AutoProgramItemCount; ++i)
            text += std::to_string(i) + (std::find(items.begin(), items.end(), i) != items.end() ? "=True\r\n" : "=False\r\n");
        WriteBytes(project, text + "[PROJECT]\r\nVersion=2\r\n");
    }
    std::string SavedSerial() const {
        const TIniFile ini = TIniFile::ReadFrom(project);
        const std::string* value = ini.Find("CONFIG", "SERIALNUMBER");
        return value ? *value : "(none)";
    }
    QString Question() const { return QString::fromStdString("Do you want to save Project " + project + "?"); }

    const std::string project = dir.File("board.prj");
    const std::string other = dir.File("other.prj");
    TQtPrompter qtPrompter;
    FileDialogOperator operatorHand;

private:
    QString previousFolder_;
};

// Every advance of the number, and its take-back after a failure, is a change of
// the project: leaving it asks to save, and the saved project counts on from the
// last number given.
TEST_F(SerialNumProjectSim, LeavingAProjectAfterProductionOffersToSaveItsCount) {
    WriteBytes(other, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n");
    const std::initializer_list<int> programmed = {apReloadFiles, apErase, apSerialNumber, apProgramFlash, apVerifyFlash};
    const struct {
        const char* Name;
        std::initializer_list<int> Items;
        std::function<void()> Produce;
        int Saved;
    } productions[] = {
        {"one board by F5", programmed, [this] { window->Action("AutoProgram")->trigger(); }, 49},
        {"three boards by F8", programmed,
         [this] {
             polls = 0;
             Run(3);
         },
         51},
        // Without an erase the board's zeros fail the verify, which takes the number back.
        {"a board failing F5", {apReloadFiles, apSerialNumber, apProgramFlash, apVerifyFlash},
         [this] {
             std::fill(TargetFlash().begin(), TargetFlash().end(), 0x00);
             window->Action("AutoProgram")->trigger();
             EXPECT_EQ(window->LampName(), "redled1.jpg");
         },
         48},
    };
    const struct {
        const char* Name;
        std::function<void()> Leave;
    } leavings[] = {
        {"closing the window",
         [this] {
             window->close();
             EXPECT_FALSE(window->isVisible());
         }},
        {"opening another project",
         [this] {
             operatorHand.Answers.push_front({-1, "other.prj"});
             window->Action("LoadWorkSpace")->trigger();
             EXPECT_EQ(window->ProjectFileName, other);
         }},
    };
    for (const auto& production : productions) {
        for (const auto& leaving : leavings) {
            SCOPED_TRACE(std::string(production.Name) + ", then " + leaving.Name);
            WriteProject(production.Items);
            Restart({QString::fromStdString(project)});
            ASSERT_EQ(window->ProjectFileName, project);
            production.Produce();

            operatorHand.Boxes.push_back({Question(), true});
            operatorHand.Answers.push_back({-1, "board.prj", true});
            leaving.Leave();
            EXPECT_TRUE(operatorHand.Boxes.empty()) << "leaving the project did not offer to save it";
            operatorHand.Boxes.clear();
            operatorHand.Answers.clear();
            EXPECT_EQ(SavedSerial(), std::to_string(production.Saved));

            // The next day the project starts where it was lef
            Restart({QString::fromStdString(project)});
            for (int i = 0; i < AutoProgramItemCount; ++i)
                window->Settings->SetValue("AUTOPROGRAM", std::to_string(i),
                                           std::find(programmed.begin(), programmed.end(), i) != programmed.end(), 1);
            firmware->SetSelfPowered(true);
            window->Action("AutoProgram")->trigger();
            EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
            EXPECT_EQ(TargetFlash()[0x7FFE], 0x00);
            EXPECT_EQ(TargetFlash()[0x7FFF], production.Saved + 1);
            operatorHand.Boxes.push_back({Question(), false});
            window->close();
        }
    }
}

}  // namespace
}  // namespace telvari::test
