#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <fstream>
#include <iterator>

#include "core/IniFile.h"

#include "ui/window/WindowFixture.h"

namespace telvari::test {
namespace {

using Startup = WindowTest;

TEST_F(Startup, OpensTheLastKindAndDeviceAndReports) {
    window->Settings->SetValue("ENVIRONMENT", "LASTDEVICE", "ATtiny85", 1);
    window->Settings->Save(std::string(RegistryBaseKey) + "\\GLOBAL", false, 1);
    Start();
    ASSERT_TRUE(window->Programmer);
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX ISP");
    EXPECT_EQ(window->Project->Device->Name, "ATtiny85");
    EXPECT_EQ(Target().Calls, (std::vector<std::string>{"LoadSettings", "SaveSettings", "OpenProgrammer", "ConnectTargetEx"}));
    EXPECT_EQ(LastLine(), "ISP Initialized; Detected Device: ATmega328 with Signature: 1E950F - 00:00");
    EXPECT_EQ(Hint(), "HINT: If the device signatures are incorrect please first check the speed in setup screen  Speed "
                      "Set To 0");
    EXPECT_FALSE(window->DeviceChanged);
    EXPECT_TRUE(window->HardwareSelector()->isEnabled());
}

TEST_F(Startup, WithoutKindsTheFailureIsReportedAndTheWindowStaysUsable) {
    ResetHardwareRegistry();
    Start();
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->Programmer);
    // Reset without a programmer ends red rather than failing.
    Trigger("ResetIt");
    EXPECT_EQ(LastLine(), "Reset: No Programmer Selected");
    EXPECT_FALSE(window->Busy());
}

TEST_F(Startup, CommandLineProjectForms) {
    const std::string prj = dir.File("Board.prj");
    std::ofstream(prj) << "[CONFIG]\n";
    const QString current = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.Path().string()));
    struct Case {
        std::string argument;
        const char* loaded;  // nullptr: nothing loaded
        const char* line;
    };
    const Case cases[] = {
        {"PROJECT=" + prj, "Board.prj", "Workspace loaded successfully - 00:00"},
        {"project=Board.prj", "Board.prj", "Workspace loaded successfully - 00:00"},
        {prj, "Board.prj", "Loading Workspace"},
        {"PROJECT=Missing.prj", nullptr, "Project file specified in commandline not found"},
        {"other.prj", nullptr, "Project file not found - OTHER.PRJ"},
        {"--verbose", nullptr, nullptr},
    };
    // A project that is not there, or an argument that names none, leaves the last
    // selection in place, as a start without arguments does.
    const auto selectsLast = [](const Case& c) { return !c.loaded; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        window = std::make_unique<TMainWindow>(prompter, dir.Path());
        std::string loaded;
        window->LoadProject = [&](const std::string& file) { loaded = file; };
        Start({c.argument});
        EXPECT_EQ(window->Programmer != nullptr, selectsLast(c)) << "no selection before the project load";
        EXPECT_NE(window->KeepOldProgrammer, selectsLast(c));
        if (c.loaded) {
            EXPECT_EQ(std::filesystem::path(loaded), dir.Path() / c.loaded);
        } else {
            EXPECT_TRUE(loaded.empty());
        }
        if (c.line) {
            EXPECT_EQ(LastLine(), c.line);
        } else {
            EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ")) << LastLine().toStdString();
        }
    }
    QDir::setCurrent(current);
}

TEST_F(Startup, FailedCommandLineProjectIsReportedRed) {
    const std::string prj = dir.File("bad.prj");
    std::ofstream(prj) << "x";
    window->LoadProject = [](const std::string&) { throw EISPException("Project file damaged", "", ""); };
    Start({"PROJECT=" + prj});
    EXPECT_EQ(LastLine(), "Project file damaged");
    EXPECT_EQ(window->ProjectFileName, prj);
    EXPECT_FALSE(window->Busy());
}

TEST_F(Startup, CaptionNamesTheFileAndTheProject) {
    Start();
    window->ProjectFileName = "/work/boards/b.prj";
    window->Project->Flash.FileName = "/work/fw/a.hex";
    window->FlashTabShow();
    EXPECT_EQ(window->windowTitle(), "TELVARI - Flash: a.hex - Project: b.prj");
    window->Project->Flash.FileName.clear();
    window->FlashFileName = "x";
    window->FlashTabShow();
    EXPECT_EQ(window->windowTitle(), "TELVARI - Flash: Read Data - Project: b.prj");
    window->ProjectFileName.clear();
    window->SetCaptionInfo("");
    EXPECT_EQ(window->windowTitle(), "TELVARI");
}

TEST_F(Startup, ClosingIsRefusedWhileBusy) {
    Start();
    window->StartOp("Flash: Programming", "");
    prompter.Expect(TScriptedPrompter::TKind::Message);
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(prompter.Shown.back().Text, "Can't exit while programming operation in progress\n\rClick Abort then exit");
    prompter.Expect(TScriptedPrompter::TKind::Message);
    Trigger("FileExit");
    EXPECT_EQ(prompter.Shown.back().Text, "Can't exit while programming operation in progress");
    EXPECT_TRUE(window->Busy());
    EXPECT_TRUE(window->Programmer);
    window->EndOp("", "");
}

// The project is offered first, so that the shutdown runs only once it may.
TEST_F(Startup, ShutdownSavesTheSelectionAndRunsEveryStep) {
    Start();
    window->ProjectFileName = "/p/b.prj";
    window->ProjectModified = true;
    int saved = 0;
    window->SaveProjectSettings = [&] {
        ++saved;
        window->ProjectModified = false;
    };
    Target().Fail["CloseProgrammer"] = [] { throw EISPException("USB gone", "", ""); };
    prompter.ExpectAnswer(TAnswer::Yes);
    prompter.Expect(TScriptedPrompter::TKind::Message);
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(prompter.Shown[0].Text, "Do you want to save Project /p/b.prj?");
    EXPECT_EQ(prompter.Shown[1].Text, "Error Closing Hardware\n\rPermissions problem in Deinit?");
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(window->Programmer);
    EXPECT_FALSE(window->Project);

    TISPSettings reread(dir.Path());
    reread.Load(std::string(RegistryBaseKey) + "\\GLOBAL", false, 1);
    EXPECT_EQ(reread.GetString("ENVIRONMENT", "LASTHARDWARE", ""), "MORVEX ISP");
    EXPECT_EQ(reread.GetString("ENVIRONMENT", "LASTDEVICE", ""), DeviceList().FirstForMode(ModeIsp)->Name);
}

TEST_F(Startup, UnmodifiedProjectIsNotOfferedAndUnwritableSettingsAreReported) {
    Start();
    window->ProjectFileName = "/p/b.prj";
    // A file where the settings folder should be makes the save fail.
    std::filesystem::remove_all(dir.Path() / "Vorla");
    std::ofstream(dir.File("Vorla")) << "x";
    prompter.Expect(TScriptedPrompter::TKind::Message);
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_EQ(prompter.Shown.back().Text, "Error Saving Global Settings\n\rPermissions problem writing to registry in Deinit");
    EXPECT_FALSE(window->Programmer);
}

// Far larger than any settings file, GLOBAL.ini is some other file: the program
// starts with the defaults, says so, and at exit leaves the file as it is rather
// than writing the defaults over it.
TEST_F(Startup, OversizedGlobalSettingsFileIsLeftAsItIs) {
    const std::string file = window->Settings->RegistryFile(std::string(RegistryBaseKey) + "\\GLOBAL").string();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    const std::string text = "[ENVIRONMENT]\r\nLASTDEVICE=ATtiny85\r\n" + std::string(TIniFile::SizeLimit, '\n');
    { std::ofstream(file, std::ios::binary) << text; }
    prompter.Expect(TScriptedPrompter::TKind::Message);
    Start();
    ASSERT_EQ(prompter.Shown.size(), 1u);
    EXPECT_EQ(prompter.Shown[0].Text.toStdString(),
              "Cannot open file \"" + file + "\". It is too large (" + std::to_string(text.size()) +
                  " bytes; at most 1048576)\nThe program starts with default settings and will not save its settings "
                  "over that file.");
    ASSERT_TRUE(window->Programmer);
    EXPECT_EQ(window->Project->Device->Name, DeviceList().FirstForMode(ModeIsp)->Name);

    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(prompter.Shown.size(), 1u) << "nothing more to report at exit";
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == text);
}

// One value the settings file cannot hold is reported, and every other one is saved.
TEST_F(Startup, UnwritableGlobalValueDoesNotStopTheOthersFromBeingSaved) {
    Start();
    window->Settings->SetValue("ENVIRONMENT", "LASTPROJECT", std::string("/p/a\nb.prj"), 1);
    prompter.Expect(TScriptedPrompter::TKind::Message);
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_EQ(prompter.Shown.back().Text, "Error Saving Global Settings\n\rPermissions problem writing to registry in Deinit");
    TISPSettings reread(dir.Path());
    reread.Load(std::string(RegistryBaseKey) + "\\GLOBAL", false, 1);
    EXPECT_EQ(reread.GetString("ENVIRONMENT", "LASTHARDWARE", ""), "MORVEX ISP");
    EXPECT_EQ(reread.GetString("ENVIRONMENT", "LASTPROJECT", "none"), "none");
}

}  // namespace
}  // namespace telvari::test
