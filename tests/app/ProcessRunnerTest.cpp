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

TEST(ProcessRunner, ProgramStillRunningAtTheLimitIsEnded) {
    // On the virtual clock the limit passes at once; the sleeper has to be killed
    // for the call to return.
    TVirtualClock clock;
    SetClock(&clock);
    const TProcessResult result = ExecuteAndWait("sleep", {"600"}, 50);
    SetClock(nullptr);
    EXPECT_TRUE(result.Started);
    EXPECT_TRUE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, -1);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_GE(clock.Peek(), 50000);
}

}  // namespace
}  // namespace telvari
