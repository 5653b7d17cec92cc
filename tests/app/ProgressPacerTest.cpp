#include <gtest/gtest.h>

#include "app/ProgressPacer.h"
#include "programmers/timing/Clock.h"

namespace telvari::test {
namespace {

class Pacer : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }
    TVirtualClock clock{0};
    TProgressPacer pacer{33000};
};

TEST_F(Pacer, TakesTheFirstAndLastValueAtOnceAndOthersOncePerInterval) {
    struct Step {
        std::int64_t advance;
        int position;
        int total;
        bool due;
    };
    const Step steps[] = {
        {0, 1, 100, true},      // the first value of a run
        {1000, 2, 100, false},  // too soon
        {31000, 3, 100, false},
        {1000, 4, 100, true},   // 33 ms after the last value taken
        {0, 5, 100, false},
        {0, 100, 100, true},    // the last value is never held back
        {0, 1, 50, false},      // a new run right after waits its turn
        {0, 50, 50, true},
        {0, 60, 50, true},      // past the end counts as the end
    };
    int index = 0;
    for (const Step& step : steps) {
        clock.Advance(step.advance);
        EXPECT_EQ(pacer.Due(step.position, step.total), step.due) << "step " << index;
        ++index;
    }
}

}  // namespace
}  // namespace telvari::test
