#include <gtest/gtest.h>

#include "programmers/jtag/JtagRig.h"

namespace telvari::test {
namespace {

// A programmer unplugged while the driver waits for its answer: the bridge
// calls fail, and the command fails at once with the time-out's exception
// rather than after the whole wait.
class BridgeGoneTest : public JtagRig {};

TEST_F(BridgeGoneTest, UnpluggedProgrammerFailsTheNextCommandAtOnce) {
    const struct {
        const char* Link;
        std::function<void()> Open;
        std::function<void()> Command;
    } cases[] = {
        {"USB ISP",
         [this] {
             AddProgrammer("QT000001");
             ASSERT_TRUE(programmer->OpenProgrammer());
         },
         [this] { programmer->ConnectTarget(); }},
        {"USB JTAG", [this] { Open("ATmega128"); }, [this] { jtag->ConnectTarget(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link);
        FreshBus();
        c.Open();
        Bus().Unplug(0);
        const std::int64_t start = clock.Peek();
        const TRaised raised = Raised(c.Command);
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "ISP timed out: try a different programming speed in setup");
        EXPECT_EQ(raised.Hint, "Check Leads and Connections");
        EXPECT_LT(clock.Peek() - start, 100'000);
    }
}

}  // namespace
}  // namespace telvari::test
