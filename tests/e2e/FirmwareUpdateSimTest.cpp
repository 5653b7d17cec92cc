#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/FirmwareUpdateFile.h"
#include "app/FirmwareUpdateMaker.h"
#include "core/FileLoader.h"
#include "core/TextFile.h"
#include "e2e/WindowSimFixture.h"
#include "sim/updater/PinTarget.h"
#include "sim/updater/UpdaterController.h"
#include "ui/commands/FirmwareUpdateCommands.h"
#include "ui/dialogs/FirmwareUpdateDialog.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

constexpr const char* Hint = "Unplug extra USB and Use Help Menu -> Firmware Update or Click Reset";

// The window over a simulated programmer whose own controller sits on the
// bridge's pins, with an update file in the program's folder.
class FirmwareUpdateSim : public WindowSim {
protected:
    void SetUp() override {
        WindowSim::SetUp();
        bus.Device(0).Pins = controller;
        Commands().ProgramFolder = QString::fromStdString(dir.Path().string());
        for (std::size_t i = 0; i < Firmware.size(); ++i) Firmware[i] = static_cast<std::uint8_t>(i * 31 + 17);
        WriteLines(UpdateFileName(), MakeUpdateFile("0373", Firmware));
        window->UpdateActions();
    }
    TFirmwareUpdateCommands& Commands() { return *window->FirmwareUpdateCommands; }
    std::string UpdateFileName() const { return (dir.Path() / "diduvi0373.upd").string(); }
    sim::TAvrTarget& Controller() { return controller->Target(); }

    // The operator agrees and clicks Update clicks times before closing the dialog.
    void RunUpdate(int clicks) {
        prompter.Expect(TKind::YesNo);
        prompter.ExpectDialog([this, clicks](QDialog&) {
            TUpdateForm& form = Commands().Form();
            EXPECT_EQ(form.Label6->text(), "New Firmware Version : 0373");
            EXPECT_EQ(form.Label2->text(), "QT000001");
            for (int i = 0; i < clicks; ++i) {
                form.UpdateButton->click();
                Results << form.Label3->text();
            }
            return QDialog::Accepted;
        });
        window->Action("FirmwareUpdate")->trigger();
    }
    // The window's programmer reads the target again.
    void ExpectProgrammerWorks() {
        TargetFlash()[0] = 0x5A;
        window->Action("ReadFlash")->trigger();
        EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0), 0x5A);
    }

    std::shared_ptr<sim::TPinTarget> controller = sim::MakeProgrammerController();
    std::vector<std::uint8_t> Firmware = std::vector<std::uint8_t>(5000);
    QStringList Results;
};

TEST_F(FirmwareUpdateSim, UpdateWritesTheFirmwareAndTheWindowReconnects) {
    // The factory controller runs on the right clock already; its high fuse marks
    // that the update leaves the fuses alone.
    Controller().HighFuse() = 0x99;
    EXPECT_TRUE(window->Action("FirmwareUpdate")->isEnabled());
    const int first = window->StatusList()->count();
    RunUpdate(1);
    EXPECT_EQ(Results, QStringList{"Firmware Update Finished"});
    EXPECT_FALSE(Commands().Form().UpdateButton->isEnabled());
    EXPECT_EQ(Commands().Form().Label4->text(), "Firmware Update Finished");
    EXPECT_EQ(prompter.Shown.front().Text,
              "The firmware updater will pop up automatically if a firmware update is required.\r\r"
              "Do you want to continue?");
    const std::vector<std::uint8_t>& flash = Controller().Flash();
    for (std::size_t a = 0; a < flash.size(); ++a)
        ASSERT_EQ(flash[a], a < Firmware.size() ? Firmware[a] : 0xFF) << "address " << a;
    EXPECT_EQ(Controller().LowFuse(), 0x6F);
    EXPECT_EQ(Controller().HighFuse(), 0x99);
    EXPECT_EQ(Controller().LockByte(), 0xFC);
    const QStringList lines = LinesFrom(first);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().startsWith("Firmware Update: Running Wizard")) << lines.first().toStdString();
    EXPECT_TRUE(LastLine().startsWith("Firmware Update: Complete - ")) << LastLine().toStdString();
    EXPECT_FALSE(window->Busy());
    ExpectProgrammerWorks();
}

// Files made with another pass phrase are refused until the setting names it.
TEST_F(FirmwareUpdateSim, PassPhraseComesFromTheSettings) {
    const std::string phrase = "another phrase of 33 characters!!";
    WriteLines(UpdateFileName(), MakeUpdateFile("0373", Firmware, phrase));
    prompter.Expect(TKind::YesNo);
    window->Action("FirmwareUpdate")->trigger();
    EXPECT_EQ(LastLine().toStdString(), "Firmware Update: Failed - Firmware update file has wrong version number");

    window->Settings->SetValue(UpdatePassPhraseSection, UpdatePassPhraseKey, phrase, 1);
    RunUpdate(1);
    EXPECT_EQ(Results, QStringList{"Firmware Update Finished"});
    EXPECT_EQ(Controller().Flash()[1], Firmware[1]);
}

// A file made by the update tool ends up in the controller's Flash.
TEST_F(FirmwareUpdateSim, FileOfTheUpdateToolIsProgrammed) {
    const auto upd = ToolFixture("sample0373.upd");
    const auto plainHex = ToolFixture("sample0373.plain.hex");
    if (upd.empty() || plainHex.empty()) GTEST_SKIP() << "shared fixtures not found in " << TELVARI_SHARED_DIR;
    std::filesystem::copy_file(upd, UpdateFileName(), std::filesystem::copy_options::overwrite_existing);
    window->Settings->SetValue(UpdatePassPhraseSection, UpdatePassPhraseKey, std::string(ToolFixturePassPhrase), 1);
    RunUpdate(1);
    EXPECT_EQ(Results, QStringList{"Firmware Update Finished"});
    THexList expected;
    expected.SetSize(static_cast<std::uint32_t>(Controller().Flash().size()));
    ASSERT_EQ(TFileLoader::LoadFromStrings(expected, ReadTextLines(plainHex.string(), MaxUpdateFileSize)), 0);
    const std::vector<std::uint8_t>& flash = Controller().Flash();
    for (std::size_t a = 0; a < flash.size(); ++a)
        ASSERT_EQ(flash[a], expected.GetValue(static_cast<std::uint32_t>(a))) << "address " << a;
    EXPECT_EQ(flash[0x80], '1');
    EXPECT_TRUE(LastLine().startsWith("Firmware Update: Complete - ")) << LastLine().toStdString();
}

TEST_F(FirmwareUpdateSim, ControllerOnAnotherClockGetsItsFusesSet) {
    Controller().LowFuse() = 0xE1;
    Controller().HighFuse() = 0x99;
    RunUpdate(1);
    EXPECT_EQ(Results, QStringList{"Firmware Update Finished"});
    EXPECT_EQ(Controller().LowFuse(), 0x6F);
    EXPECT_EQ(Controller().HighFuse(), 0xD9);
}

TEST_F(FirmwareUpdateSim, VersionMismatchAsksForTheUpdateWithoutAQuestion) {
    prompter.Expect(TKind::Message);
    prompter.ExpectDialog([this](QDialog&) {
        Commands().Form().UpdateButton->click();
        return QDialog::Accepted;
    });
    window->RunCommand([this] { window->FirmwareUpdateRequired(); });
    EXPECT_EQ(prompter.Shown.front().Text, "Your ISP needs a firmware update\r\rClick OK to do firmware update");
    EXPECT_TRUE(LastLine().startsWith("Firmware Update: Complete - ")) << LastLine().toStdString();
}

TEST_F(FirmwareUpdateSim, FailedAttemptsSayWhyUntilTheThirdAndTheWindowReportsTheFailure) {
    // Another chip on the programmer's pins: its signature is not the controller's.
    controller = std::make_shared<sim::TPinTarget>(sim::TargetSpecFromDevice(*sim::FindSimDevice("ATmega328")));
    bus.Device(0).Pins = controller;
    const std::vector<std::uint8_t> before = Controller().Flash();
    RunUpdate(3);
    EXPECT_EQ(Results, (QStringList{"Can not read device signature", "Can not read device signature",
                                    "Close Software, Unplug Programmer\rand Try Update Again"}));
    EXPECT_TRUE(Commands().Form().Label3->styleSheet().contains("blue"));
    EXPECT_TRUE(Commands().Form().UpdateButton->isEnabled());
    EXPECT_EQ(Controller().Flash(), before);
    EXPECT_TRUE(LastLine().startsWith("Firmware Update: Failed")) << LastLine().toStdString();
    EXPECT_FALSE(LastLine().contains("Complete"));
    EXPECT_FALSE(window->Busy());
    ExpectProgrammerWorks();
}

// The dialog's progress lets clicks through while the controller is written:
// neither another Update nor a way of closing the dialog may get in.
TEST_F(FirmwareUpdateSim, ClicksWhileTheControllerIsWrittenAreRefused) {
    bool intruded = false;
    bool openAfterwards = false;
    prompter.Expect(TKind::YesNo);
    prompter.ExpectDialog([&](QDialog&) {
        TUpdateForm& form = Commands().Form();
        const QMetaObject::Connection hook =
            QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, &form, [&](int value) {
                if (value == 0 || intruded) return;
                intruded = true;
                QTimer::singleShot(0, &form, [&] {
                    // Shown only for the clicks: a shown bar repaints at every step.
                    form.show();
                    QTest::mouseClick(form.UpdateButton, Qt::LeftButton);
                    QTest::mouseClick(form.CloseButton1, Qt::LeftButton);
                    QTest::keyClick(&form, Qt::Key_Escape);
                    form.close();
                    openAfterwards = form.isVisible();
                    form.hide();
                });
            });
        form.UpdateButton->click();
        QObject::disconnect(hook);
        Results << form.Label3->text();
        EXPECT_FALSE(form.UpdateButton->isEnabled());
        EXPECT_TRUE(form.CloseButton1->isEnabled());
        return QDialog::Accepted;
    });
    window->Action("FirmwareUpdate")->trigger();
    EXPECT_TRUE(intruded);
    EXPECT_TRUE(openAfterwards);
    EXPECT_EQ(Commands().Form().Update.Attempts, 1);
    EXPECT_EQ(Results, QStringList{"Firmware Update Finished"});
    const std::vector<std::uint8_t>& flash = Controller().Flash();
    for (std::size_t a = 0; a < flash.size(); ++a)
        ASSERT_EQ(flash[a], a < Firmware.size() ? Firmware[a] : 0xFF) << "address " << a;
    EXPECT_TRUE(LastLine().startsWith("Firmware Update: Complete - ")) << LastLine().toStdString();
    ExpectProgrammerWorks();
}

TEST_F(FirmwareUpdateSim, ClosingWithoutAnUpdateIsAFailure) {
    RunUpdate(0);
    EXPECT_TRUE(LastLine().startsWith("Firmware Update: Failed")) << LastLine().toStdString();
    ExpectProgrammerWorks();
}

// An update that cannot run is refused before anything is left: the open project
// stays open, modified and unasked, and the programmer keeps working.
TEST_F(FirmwareUpdateSim, UnusableSetupsAreRefusedBeforeTheDialog) {
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        bool Agree;
        bool ErrorBox;
        std::string Status;
        std::string HintText;
    };
    const std::string missing = "Firmware Update: Failed. Can not find " + UpdateFileName();
    const std::string wrongVersion = "Firmware Update: Failed - Firmware update file has wrong version number";
    const std::vector<std::string> good = MakeUpdateFile("0373", Firmware);
    const std::filesystem::path toolFile = ToolFixture("sample0373.upd");
    std::vector<std::string> corrupt = good;
    corrupt[2] = corrupt[3];
    std::vector<TCase> cases = {
        {"declined", [] {}, false, false, "Firmware Updater: Cancelled", ""},
        {"no file", [this] { std::filesystem::remove(UpdateFileName()); }, true, false, missing, ""},
        {"corrupt file", [&] { WriteLines(UpdateFileName(), corrupt); }, true, false,
         "Firmware Update: Failed - Corrupt Updates File", Hint},
        {"wrong version", [&] { WriteLines(UpdateFileName(), MakeUpdateFile("0374", Firmware)); }, true, false,
         wrongVersion, Hint},
        {"second bridge device", [this] { bus.AddForeignDevice("USB Serial Converter", "FT0042"); }, true, true,
         "Firmware Update: Failed - Only one Vorla USB device should be connected", Hint},
    };
    // The update tool's own file, made with a pass phrase this site does not use.
    const auto copyToolFile = [&] {
        std::filesystem::copy_file(toolFile, UpdateFileName(), std::filesystem::copy_options::overwrite_existing);
    };
    if (!toolFile.empty())
        cases.insert(cases.end() - 1, {"another pass phrase", copyToolFile, true, false, wrongVersion, Hint});
    const std::string project = dir.File("board.prj");
    WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n");
    prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
    window->Action("LoadWorkSpace")->trigger();
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    window->Action("HardwareDiagnostics1")->trigger();
    const std::string saved = ReadBytes(project);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteLines(UpdateFileName(), good);
        c.Arrange();
        window->UpdateActions();
        // The action's own check hides the command while the file is missing.
        if (!std::filesystem::exists(UpdateFileName())) {
            EXPECT_FALSE(window->Action("FirmwareUpdate")->isEnabled());
            window->Action("FirmwareUpdate")->setEnabled(true);
        }
        prompter.Expect(TKind::YesNo, c.Agree);
        if (c.ErrorBox) prompter.Expect(TKind::Message);
        window->Action("FirmwareUpdate")->trigger();
        if (c.ErrorBox) {
            EXPECT_EQ(prompter.Shown.back().Text, "Only one Vorla USB device should be connected");
        }
        EXPECT_EQ(LastLine().toStdString(), c.Status);
        if (!c.HintText.empty()) {
            EXPECT_EQ(window->HintLabel()->text().toStdString(), "HINT: " + c.HintText);
        }
        EXPECT_FALSE(window->Busy());
        EXPECT_TRUE(prompter.Done());
        EXPECT_EQ(window->ProjectFileName, project);
        EXPECT_TRUE(window->ProjectModified());
        EXPECT_EQ(ReadBytes(project), saved);
        ExpectProgrammerWorks();
    }
}

}  // namespace
}  // namespace telvari::test
