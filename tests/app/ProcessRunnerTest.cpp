#include <gtest/gtest.h>

#include "app/ProcessRunner.h"
#include "programmers/timing/Clock.h"

namespace telvari {
namespace {

TEST(ProcessRunner, ReportsStartAndExitCode) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        bool started;
        int exitCode;
        bool succeeded;
    };
    const Case cases[] = {
        {"/bin/true", {}, true, 0, true},
        {"/bin/false", {}, true, 1, false},
        {"true", {}, true, 0, true},  // found on the search path
        {"/nonexistent/avr-objcopy", {}, false, -1, false},
        // No shell sees the arguments: blanks, quotes and semicolons arrive as they are.
        {"test", {"a b; \"c\"", "=", "a b; \"c\""}, true, 0, true},
        {"test", {"$HOME", "=", "*"}, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (c.arguments.empty() ? "" : " " + c.arguments.front()));
        const TProcessResult result = ExecuteAndWait(c.program, c.arguments);
        EXPECT_EQ(result.Started, c.started);
        EXPECT_EQ(result.ExitCode, c.exitCode);
        EXPECT_FALSE(result.TimedOut);
        EXPECT_EQ(result.Succeeded(), c.succeeded);
    }
}

// The limit is real time: a virtual clock that races ahead, as the window tests
// keep, neither ends a program that is well within it nor spares one past it.
TEST(ProcessRunner, LimitIsRealTimeWhateverTheProcessClock) {
    struct Case {
        const char* seconds;
        std::int64_t limitMs;
        bool timedOut;
        int exitCode;
    };
    const Case cases[] = {
        {"30", 200, true, -1},
        {"0.2", DefaultProcessTimeLimitMs, false, 0},
    };
    // Each reading moves the clock on by more than the whole default limit.
    TVirtualClock clock(1000000000);
    SetClock(&clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("sleep ") + c.seconds);
        const TProcessResult result = ExecuteAndWait("sleep", {c.seconds}, c.limitMs);
        EXPECT_TRUE(result.Started);
        EXPECT_EQ(result.TimedOut, c.timedOut);
        EXPECT_EQ(result.ExitCode, c.exitCode);
        EXPECT_EQ(result.Succeeded(), !c.timedOut);
    }
    SetClock(nullptr);
}

}  // namespace
}  // namespace telvari
