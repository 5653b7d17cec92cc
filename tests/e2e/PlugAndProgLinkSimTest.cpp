#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <tuple>

#include "e2e/PlugAndProgSim.h"

namespace telvari::test {
namespace {

// The programmer's USB lead is pulled while plug-and-program waits for the next
// board; in the second case it is plugged in again, and comes back as a new USB
// device that the old handle cannot reach. Then the next board is plugged in.
class PlugAndProgLinkSim : public PlugAndProgSim,
                           public ::testing::WithParamInterface<std::tuple<TDeviceOnBus, bool>> {
protected:
    // The operator, run from the mode's own message processing: the first board
    // comes out, the lead is pulled (and plugged back), the next board goes in
    // and, once it is done, comes out too and the mode is cancelled.
    void Act() {
        if (++polls > 100000) {
            ADD_FAILURE() << "the mode never got past the pulled lead";
            Form().Button1->click();
        }
        if (!Form().isVisible()) return;
        const QString state = State();
        if (state == "Unplug ISP cable to program a target") {
            power(false);
        } else if (state == "Waiting for Target Board" && !pulled) {
            pulled = true;
            bus.Unplug(0);
            if (replugged) bus.Plug(0);
            pollsAtPull = polls;
            power(true);
        } else if (state == "Waiting for Target Board" && window->DevicesProgrammed > 0) {
            Form().Button1->click();
        }
    }

    bool replugged = std::get<1>(GetParam());
    bool pulled = false;
    int pollsAtPull = 0;
};

TEST_P(PlugAndProgLinkSim, APulledProgrammerEndsTheModeOrIsOpenedAgain) {
    const TDeviceOnBus& kind = std::get<0>(GetParam());
    Select(kind);
    // A step that connects to the board on every kind: the blank board verifies
    // against the blank image.
    Choose({apVerifyFlash});
    window->ClearView(TMemory::Flash);
    window->DevicesProgrammed = 0;
    const int first = window->StatusList()->count();

    QTimer operatorTimer;
    QObject::connect(&operatorTimer, &QTimer::timeout, [this] { Act(); });
    operatorTimer.start(0);
    window->Action("PlugAndProgram")->trigger();
    operatorTimer.stop();

    ASSERT_TRUE(pulled);
    const QStringList lines = LinesFrom(first);
    if (replugged) {
        // Opened again, the programmer goes on with the board plugged in after.
        EXPECT_EQ(lines.filter("Flash: Verify Complete").size(), 1) << lines.join("\n").toStdString();
        EXPECT_EQ(lines.filter("Auto Program: Complete (1 devices programmed this session").size(), 1);
        EXPECT_EQ(LastLine(), "Plug and Prog: Aborted");
        EXPECT_TRUE(bus.Device(0).Open);
    } else {
        // Not there to be opened again: the mode ends with the reason, without
        // taking the board and without polling the dead link.
        EXPECT_EQ(window->DevicesProgrammed, 0);
        EXPECT_TRUE(lines.filter("Auto Programming Device").isEmpty()) << lines.join("\n").toStdString();
        EXPECT_EQ(LastLine(), QString("No USB devices found - : ") + kind.Kind);
        EXPECT_EQ(window->HintLabel()->text(), "HINT: Plug in Programmer");
        EXPECT_LT(polls - pollsAtPull, 10);
    }
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(window->Action("PlugAndProgram")->isEnabled());
    EXPECT_TRUE(window->Action("ResetIt")->isEnabled());
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<TDeviceOnBus, bool>>& info) {
    std::string kind = std::get<0>(info.param).Kind;
    kind = kind.substr(kind.find(' ') + 1);
    return kind + (std::get<1>(info.param) ? "Replugged" : "Pulled");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PlugAndProgLinkSim,
                         ::testing::Combine(::testing::Values(Atmega328, Attiny10, Atmega128, Attiny1614),
                                            ::testing::Bool()),
                         CaseName);

}  // namespace
}  // namespace telvari::test
