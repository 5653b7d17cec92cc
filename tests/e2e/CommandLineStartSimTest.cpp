#include <QPushButton>

#include "e2e/WindowSimFixture.h"

namespace telvari::test {
namespace {

// The program started with a project on its command line that is not there, on
// the simulated programmer; the last run chose its ATmega328.
class MissingProjectStartSim : public WindowSim {
protected:
    QStringList StartArguments() const override { return {QString::fromStdString(Argument())}; }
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

}  // namespace
}  // namespace telvari::test
