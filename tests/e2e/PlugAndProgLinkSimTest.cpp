#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <tuple>
#include <vector>

#include "e2e/PlugAndProgSim.h"

namespace telvari::test {
namespace {

// The kind, whether the lead is plugged in again, and the auto-program steps
// each board gets.
using TLinkCase = std::tuple<TDeviceOnBus, bool, std::vector<int>>;

// The programmer's USB lead is pulled while plug-and-program waits for the next
// board; in the second case it is plugged in again, and comes back as a new USB
// device that the old handle cannot reach. Then the next board is plugged in.
class PlugAndProgLinkSim : public PlugAndProgSim, public ::testing::WithParamInterface<TLinkCase> {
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
    const std::vector<int>& steps = std::get<2>(GetParam());
    Select(kind);
    for (const int step : steps) Choose({step});
    window->ClearView(TMemory::Flash);
    // Verify Flash alone compares the blank board with the blank image.
    if (steps.front() == apProgramFlash)
        for (std::uint32_t address = 0; address < 16; ++address) window->Project->Flash.SetValue(address, 0x20 + address);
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
        for (const int step : steps) {
            const char* done = step == apProgramFlash ? "Flash: Programming Complete" : "Flash: Verify Complete";
            EXPECT_EQ(lines.filter(done).size(), 1) << lines.join("\n").toStdString();
        }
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

std::string CaseName(const ::testing::TestParamInfo<TLinkCase>& info) {
    std::string kind = std::get<0>(info.param).Kind;
    kind = kind.substr(kind.find(' ') + 1);
    return kind + (std::get<1>(info.param) ? "Replugged" : "Pulled");
}

// Verify Flash connects to the board on every kind.
INSTANTIATE_TEST_SUITE_P(EveryKind, PlugAndProgLinkSim,
                         ::testing::Combine(::testing::Values(Atmega328, Attiny10, Atmega128, Attiny1614),
                                            ::testing::Bool(), ::testing::Values(std::vector<int>{apVerifyFlash})),
                         CaseName);
// Program Flash on TPI does not connect: it finds the board out of programming
// mode after the reopen and enters it.
INSTANTIATE_TEST_SUITE_P(TpiProgramFlash, PlugAndProgLinkSim,
                         ::testing::Combine(::testing::Values(Attiny10), ::testing::Values(true),
                                            ::testing::Values(std::vector<int>{apProgramFlash, apVerifyFlash})),
                         CaseName);

}  // namespace
}  // namespace telvari::test
