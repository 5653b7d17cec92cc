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
    void Restart(const std::vector<std::string>& arguments) {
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
    // Edited by hand: LF line ends, a comment and a blank line, which only a save
    // of the whole project may change.
    void WriteProject(std::initializer_list<int> items) {
        std::string text = "; station 1\n[CONFIG]\nHARDWARE=MORVEX ISP\nDEVICE=ATmega328\nFLASHFILE=" +
                           dir.File("board.hex") +
                           "\nSERIALNUMBER=48\nSERIALLOC=32766\nSERIALMODE=1\nSERIALSIZE=0\n\n[AUTOPROGRAM]\n";
        for (int i = 0; i < AutoProgramItemCount; ++i)
            text += std::to_string(i) +
                    (std::find(items.begin(), items.end(), i) != items.end() ? "=True\n" : "=False\n");
        WriteBytes(project, text + "[PROJECT]\nVersion=2\n");
    }
    std::string SavedSerial() const {
        const TIniFile ini = TIniFile::ReadFrom(project);
        const std::string* value = ini.Find("CONFIG", "SERIALNUMBER");
        return value ? *value : "(none)";
    }
    // The question, naming the last number given to a board when one was.
    QString Question(int lastGiven = -1) const {
        std::string text = "Do you want to save Project " + project + "?";
        if (lastGiven >= 0)
            text += "\r\n\r\nBoards were given serial numbers up to 0x" +
                    QString::number(lastGiven, 16).toUpper().toStdString() +
                    "; the project will not give them again, also when it is not saved.";
        return QString::fromStdString(text);
    }

    const std::string project = dir.File("board.prj");
    const std::string other = dir.File("other.prj");
    TQtPrompter qtPrompter;
    FileDialogOperator operatorHand;

private:
    QString previousFolder_;
};

// Every advance of the number, and its take-back after a failure, is a change of
// the project: leaving it asks to save, naming the numbers given. Saved, the
// project counts on from the last number given; not saved, it does so too, as
// its file keeps the count whatever else of the project is dropped.
TEST_F(SerialNumProjectSim, LeavingAProjectAfterProductionKeepsItsCount) {
    WriteBytes(other, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n");
    const std::initializer_list<int> programmed = {apReloadFiles, apErase, apSerialNumber, apProgramFlash, apVerifyFlash};
    const struct {
        const char* Name;
        std::initializer_list<int> Items;
        std::function<void()> Produce;
        int Saved;
        bool Given;
    } productions[] = {
        {"one board by F5", programmed, [this] { window->Action("AutoProgram")->trigger(); }, 49, true},
        {"three boards by F8", programmed,
         [this] {
             polls = 0;
             Run(3);
         },
         51, true},
        // Without an erase the board's zeros fail the verify, which takes the number back.
        {"a board failing F5", {apReloadFiles, apSerialNumber, apProgramFlash, apVerifyFlash},
         [this] {
             std::fill(TargetFlash().begin(), TargetFlash().end(), 0x00);
             window->Action("AutoProgram")->trigger();
             EXPECT_EQ(window->LampName(), "redled1.jpg");
         },
         48, false},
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
    for (const bool save : {true, false}) {
        for (const auto& production : productions) {
            for (const auto& leaving : leavings) {
                SCOPED_TRACE(std::string(production.Name) + ", then " + leaving.Name + (save ? ", Yes" : ", No"));
                WriteProject(production.Items);
                Restart({project});
                ASSERT_EQ(window->ProjectFileName, project);
                // A change of the project besides the count, which No drops.
                window->SerialNum->heSerialLocation->SetValue(0x7FFC);
                const std::string before = ReadBytes(project);
                production.Produce();

                using TReply = FileDialogOperator::Reply;
                operatorHand.Boxes.push_back(
                    {Question(production.Given ? production.Saved : -1), save ? TReply::Yes : TReply::No});
                if (save) operatorHand.Answers.push_back({-1, "board.prj", true});
                leaving.Leave();
                EXPECT_TRUE(operatorHand.Boxes.empty()) << "leaving the project did not offer to save it";
                operatorHand.Boxes.clear();
                operatorHand.Answers.clear();
                EXPECT_EQ(SavedSerial(), std::to_string(production.Saved));
                if (!save) {
                    std::string kept = before;
                    kept.replace(kept.find("SERIALNUMBER=48"), 15, "SERIALNUMBER=" + std::to_string(production.Saved));
                    EXPECT_EQ(ReadBytes(project), kept);
                }

                // The next day the project starts where it was left.
                Restart({project});
                for (int i = 0; i < AutoProgramItemCount; ++i) {
                    const bool checked = std::find(programmed.begin(), programmed.end(), i) != programmed.end();
                    window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), checked, 1);
                }
                firmware->SetSelfPowered(true);
                window->Action("AutoProgram")->trigger();
                EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
                const std::uint32_t location = save ? 0x7FFC : 0x7FFE;
                EXPECT_EQ(TargetFlash()[location], 0x00);
                EXPECT_EQ(TargetFlash()[location + 1], production.Saved + 1);
                operatorHand.Boxes.push_back({Question(production.Saved + 1), TReply::No});
                window->close();
            }
        }
    }
}

// A question box put away, with Esc or with its own close button, or Cancel, keeps
// the window open; so does a Yes whose save does not happen, the real save dialog
// cancelled or the save failing, which leaves its red status. Closed again, the
// window asks again.
TEST_F(SerialNumProjectSim, AClosePutAwayOrASaveThatDoesNotHappenKeepsTheWindowOpen) {
    using TReply = FileDialogOperator::Reply;
    const struct {
        const char* Name;
        TReply Reply;
        std::function<void()> Prepare;
    } cases[] = {
        {"Esc", TReply::Escape, [] {}},
        {"the box's close button", TReply::CloseButton, [] {}},
        {"Cancel", TReply::Cancel, [] {}},
        // Asked whether to replace the project, the operator says No and cancels the dialog.
        {"Yes, the save dialog cancelled", TReply::Yes,
         [this] { operatorHand.Answers.push_back({-1, "board.prj", false}); }},
        // A line break cannot stand in a project file's value.
        {"Yes, the save failing", TReply::Yes,
         [this] {
             window->Settings->SetValue("Notes", "Text", "two\r\nlines", 0);
             operatorHand.Answers.push_back({-1, "board.prj", true});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteProject({apReloadFiles, apErase, apSerialNumber, apProgramFlash, apVerifyFlash});
        Restart({project});
        window->Action("AutoProgram")->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        const std::string before = ReadBytes(project);

        c.Prepare();
        operatorHand.Boxes.push_back({Question(49), c.Reply});
        window->close();
        EXPECT_TRUE(operatorHand.Boxes.empty()) << "closing did not offer to save the project";
        EXPECT_TRUE(operatorHand.Answers.empty());
        EXPECT_TRUE(window->isVisible());
        EXPECT_NE(window->Programmer, nullptr);
        EXPECT_EQ(window->ProjectFileName, project);
        EXPECT_EQ(ReadBytes(project), before);
        if (std::string(c.Name) == "Yes, the save failing") EXPECT_EQ(window->LampName(), "redled1.jpg");

        operatorHand.Boxes.push_back({Question(49), TReply::No});
        window->close();
        EXPECT_TRUE(operatorHand.Boxes.empty()) << "closing again did not ask again";
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(SavedSerial(), "49");
    }
}

// The numbers given belong to the project that gave them: the project opened
// next neither names them in its question nor takes them into its file.
TEST_F(PlugAndProgSim, NumbersGivenStayWithTheirProject) {
    using TKind = TScriptedPrompter::TKind;
    const std::string first = dir.File("first.prj");
    const std::string second = dir.File("second.prj");
    const std::string numbering = "SERIALLOC=32766\r\nSERIALMODE=1\r\nSERIALSIZE=0\r\n[PROJECT]\r\nVersion=2\r\n";
    WriteBytes(first, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nSERIALNUMBER=48\r\n" + numbering);
    const std::string secondText =
        "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nSERIALNUMBER=10\r\n" + numbering;
    WriteBytes(second, secondText);
    // The second is opened from the first, whose question is answered No.
    const auto open = [this](const std::string& project, bool leaving) {
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
        if (leaving) prompter.ExpectAnswer(TAnswer::No);
        window->Action("LoadWorkSpace")->trigger();
        ASSERT_EQ(window->ProjectFileName, project);
    };
    open(first, false);
    Choose({apErase, apSerialNumber, apProgramFlash});
    window->Action("AutoProgram")->trigger();
    ASSERT_EQ(TargetFlash()[0x7FFF], 49) << window->StatusText;

    open(second, true);
    // A change the second project's question offers to save.
    prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(dir.File("board.hex")));
    window->Action("LoadFlash")->trigger();
    ASSERT_TRUE(window->ProjectModified);

    prompter.Shown.clear();
    prompter.ExpectAnswer(TAnswer::No);
    window->close();
    ASSERT_EQ(prompter.Shown.size(), 1u);
    EXPECT_EQ(prompter.Shown[0].Text.toStdString(), "Do you want to save Project " + second + "?");
    EXPECT_EQ(ReadBytes(second), secondText) << "the second project would number its next boards from 50, not 11";
}

// A count that cannot be kept, in a project folder that has become read-only,
// ends the run red with the reason, and plug-and-program before its next board.
// The board keeps its number and the window counts on from it: once the folder
// can be written again, the next board's number is kept.
TEST_F(SerialNumProjectSim, ACountThatCannotBeKeptStopsTheRun) {
    using TReply = FileDialogOperator::Reply;
    const struct {
        const char* Name;
        std::function<void()> Produce;
        int BoardsLeft;
    } runs[] = {
        {"F5", [this] { window->Action("AutoProgram")->trigger(); }, 0},
        {"F8",
         [this] {
             polls = 0;
             Run(3);
         },
         2},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.Name);
        WriteProject({apReloadFiles, apErase, apSerialNumber, apProgramFlash, apVerifyFlash});
        Restart({project});
        const std::string before = ReadBytes(project);
        boardsLeft = 0;
        {
            ReadOnlyFolder readOnly(dir.Path());
            if (!readOnly.Effective()) GTEST_SKIP() << "this user writes into a read-only folder";
            run.Produce();
        }
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_EQ(window->StatusText,
                  "Serial numbers not kept - Cannot create file \"" + project + "\". Permission denied");
        EXPECT_EQ(boardsLeft, run.BoardsLeft);
        EXPECT_EQ(TargetFlash()[0x7FFF], 49);
        EXPECT_EQ(ReadBytes(project), before);

        window->Action("AutoProgram")->trigger();
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        EXPECT_EQ(TargetFlash()[0x7FFF], 50);
        EXPECT_EQ(SavedSerial(), "50");
        operatorHand.Boxes.push_back({Question(50), TReply::No});
        window->close();
    }
}

}  // namespace
}  // namespace telvari::test
