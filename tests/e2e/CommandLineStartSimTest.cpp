#include <QPushButton>
#include <filesystem>

#include "core/IniFile.h"
#include "e2e/WindowSimFixture.h"
#include "ui/dialogs/FileDialogOperator.h"

namespace telvari::test {
namespace {

// The program started with a project on its command line that is not there, on
// the simulated programmer; the last run chose its ATmega328.
class MissingProjectStartSim : public WindowSim {
protected:
    std::vector<std::string> StartArguments() const override { return {Argument()}; }
    virtual std::string Argument() const { return "PROJECT=" + dir.File("gone.prj"); }
};

class MissingPrjFileStartSim : public MissingProjectStartSim {
protected:
    std::string Argument() const override { return dir.File("gone.prj"); }
};

void ExpectLastSelection(const TMainWindow& window) {
    EXPECT_EQ(window.HardwareSelector()->currentText(), "MORVEX ISP");
    EXPECT_EQ(window.DeviceSelector()->currentText(), "ATmega328");
    EXPECT_GT(window.DeviceSelector()->count(), 1);
    EXPECT_TRUE(window.HardwareSelector()->isEnabled());
    EXPECT_FALSE(window.Busy());
}

TEST_F(MissingProjectStartSim, SelectorsHoldTheLastSelectionAndResetConnects) {
    EXPECT_EQ(LastLine(), "Project file specified in commandline not found");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    ExpectLastSelection(*window);
    EXPECT_FALSE(bus.Device(0).Open) << "the operator asked for another setup";

    window->Action("ResetIt")->trigger();
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ATmega328 with Signature: 1E950F"))
        << LastLine().toStdString();
}

TEST_F(MissingPrjFileStartSim, SelectorsHoldTheLastSelection) {
    EXPECT_EQ(LastLine(), QString::fromStdString("Project file not found - " + QString::fromStdString(Argument()).toUpper().toStdString()));
    ExpectLastSelection(*window);
}

// The programmer was chosen but never opened: closing it at exit is no error.
TEST_F(MissingProjectStartSim, ExitShowsNoErrorBox) {
    window->Action("FileExit")->trigger();
    EXPECT_TRUE(prompter.Shown.empty()) << prompter.Shown.front().Text.toStdString();
    EXPECT_EQ(window->Settings->GetString("ENVIRONMENT", "LASTDEVICE", ""), "ATmega328");
}

// A project whose file name is no UTF-8 (a Latin-1 "café.prj") and that names a
// Flash file of such a name. Both forms of the command line open it. The save
// dialogs show those names with a replacement character; confirmed as they
// stand, they save into the same files, and no file of the shown name appears.
TEST_F(WindowSim, ANameThatIsNoUtf8OpensFromTheCommandLineAndSavesBackThroughTheDialogs) {
    const std::string project = dir.File("caf\xE9.prj");
    const std::string flash = dir.File("caf\xE9.hex");
    // Sixteen bytes 0x00 to 0x0F.
    WriteBytes(flash, ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
    TQtPrompter qtPrompter;
    FileDialogOperator operatorHand;
    for (const std::string& argument : {"PROJECT=" + project, project}) {
        SCOPED_TRACE(argument);
        WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nFLASHFILE=" + flash + "\r\n");
        StartAgainWith(qtPrompter, {argument});
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        EXPECT_EQ(window->ProjectFileName, project);
        EXPECT_EQ(window->Image(TMemory::Flash).GetValue(15), 0x0F);
    }

    window->Image(TMemory::Flash).SetValue(0, 0x5A);
    for (const char* action : {"SaveFlash", "SaveWorkspace"}) {
        SCOPED_TRACE(action);
        operatorHand.Answers.push_back({-1, ""});
        window->Action(action)->trigger();
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    }
    EXPECT_EQ(ReadBytes(flash).rfind(":100000005A01", 0), 0u) << ReadBytes(flash);
    const TIniFile savedProject = TIniFile::ReadFrom(project);
    ASSERT_TRUE(savedProject.Find("CONFIG", "FLASHFILE"));
    EXPECT_EQ(*savedProject.Find("CONFIG", "FLASHFILE"), flash);
    ASSERT_TRUE(savedProject.Find("PROJECT", "Version"));
    EXPECT_EQ(*savedProject.Find("PROJECT", "Version"), "2");
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find("\xEF\xBF\xBD"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace telvari::test
