#include <gtest/gtest.h>

#include <stdexcept>

#include "core/Exceptions.h"
#include "programmers/timing/Clock.h"
#include "programmers/timing/ProcessorClock.h"
#include "programmers/timing/RovanTimer.h"
#include "programmers/timing/ThreadPriority.h"

namespace telvari {
namespace {

// A counter of a chosen rate that moves one tick per reading.
class TTickClock final : public TClock {
public:
    explicit TTickClock(std::int64_t perSecond) : perSecond_(perSecond) {}
    std::int64_t NowMicroseconds() override { return ticks_ * 1000000 / perSecond_; }
    void WaitMicroseconds(std::int64_t microseconds) override { ticks_ += microseconds * perSecond_ / 1000000; }
    std::int64_t NowTicks() override { return ++ticks_; }
    std::int64_t TicksPerSecond() override { return perSecond_; }
    std::int64_t Ticks() const { return ticks_; }

private:
    std::int64_t ticks_ = 0;
    std::int64_t perSecond_;
};

class TimingTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetClock(nullptr);
        ResetProcessorClock();
        SetPriorityControl(nullptr);
    }
};

TEST_F(TimingTest, DelaysShorterThanOneTickAreRefusedWithTheTickLength) {
    const struct {
        std::int64_t perSecond;
        const char* shown;
    } cases[] = {{10000000, "0.10"}, {1000000, "1.00"}, {3000000, "0.33"}, {1000000000, "0.00"}};
    for (const auto& c : cases) {
        TTickClock clock(c.perSecond);
        SetClock(&clock);
        TRovanTimer timer;
        EXPECT_TRUE(timer.QuantumTimerExists());
        EXPECT_TRUE(timer.TickTimerExists());
        const long double tick = 1e6L / c.perSecond;
        EXPECT_DOUBLE_EQ(static_cast<double>(timer.QuantumTimerMinmicrosec()), static_cast<double>(tick));
        const std::string expected = std::string("Delay too low.\r\nMin allowed ") + c.shown + " microsec";
        for (auto delay : {&TRovanTimer::DelayQT, &TRovanTimer::DelayTS}) {
            try {
                (timer.*delay)(tick / 2);
                ADD_FAILURE() << "no error for " << c.perSecond;
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), expected);
            }
            EXPECT_NO_THROW((timer.*delay)(tick));
        }
    }
}

TEST_F(TimingTest, DelayRunsUntilTheTimeHasPassed) {
    TTickClock clock(10000000);
    SetClock(&clock);
    TRovanTimer timer;
    const std::int64_t before = clock.Ticks();
    timer.DelayQT(25);
    EXPECT_GT(clock.Ticks() - before, 250);
    EXPECT_LE(clock.Ticks() - before, 253);
}

TEST_F(TimingTest, ProcessorClockIsAskedOnceAndConvertsNanoseconds) {
    int reads = 0;
    ProcessorClock().Source = [&reads]() -> std::optional<double> {
        ++reads;
        return 1999.6;
    };
    EXPECT_EQ(GetCpuMHz(), 2000);
    EXPECT_EQ(GetCpuMHz(), 2000);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(NanosecondsToTicks(4), 8);
    EXPECT_EQ(NanosecondsToTicks(1000), 2000);

    // Unknown until first asked: the conversion asks itself.
    ResetProcessorClock();
    ProcessorClock().Source = [] { return std::optional<double>(16.0); };
    EXPECT_EQ(NanosecondsToTicks(1000), 16);
}

TEST_F(TimingTest, WithoutAProcessorClockTheClockRateStandsIn) {
    TTickClock clock(10000000);
    SetClock(&clock);
    ProcessorClock().Source = [] { return std::optional<double>(); };
    EXPECT_EQ(GetCpuMHz(), 10);
    EXPECT_EQ(NanosecondsToTicks(100), 1);
}

TEST_F(TimingTest, CpuInfoGivesTheFirstProcessorsClock) {
    EXPECT_EQ(CpuInfoMHz("processor\t: 0\ncpu MHz\t\t: 2394.454\ncpu MHz\t\t: 800.000\n"), 2394.454);
    EXPECT_EQ(CpuInfoMHz("processor\t: 0\nBogoMIPS\t: 50.00\n"), std::nullopt);
    EXPECT_EQ(CpuInfoMHz("cpu MHz\t\t: unknown\n"), std::nullopt);
}

class TFakePriority final : public TPriorityControl {
public:
    int Current() override { return nice; }
    void Set(int value) override { nice = value; }
    bool MayReturnTo(int) override { return mayReturn; }
    int nice = 0;
    bool mayReturn = true;
};

TEST_F(TimingTest, LowPriorityIsUndoneOnEveryExit) {
    TFakePriority fake;
    SetPriorityControl(&fake);
    fake.nice = 5;
    {
        TLowPriorityScope scope;
        EXPECT_TRUE(scope.Lowered());
        EXPECT_EQ(fake.nice, 19);
    }
    EXPECT_EQ(fake.nice, 5);
    try {
        TLowPriorityScope scope;
        throw EVerifyError("failed");
    } catch (const EVerifyError&) {
    }
    EXPECT_EQ(fake.nice, 5);
}

TEST_F(TimingTest, PriorityStaysWhenItCouldNotBeRestored) {
    TFakePriority fake;
    SetPriorityControl(&fake);
    fake.mayReturn = false;
    {
        TLowPriorityScope scope;
        EXPECT_FALSE(scope.Lowered());
        EXPECT_EQ(fake.nice, 0);
    }
    EXPECT_EQ(fake.nice, 0);
}

TEST_F(TimingTest, LinuxPriorityOfThisThreadComesBack) {
    const int before = PriorityControl().Current();
    {
        TLowPriorityScope scope;
        if (scope.Lowered()) {
            EXPECT_EQ(PriorityControl().Current(), 19);
        }
    }
    EXPECT_EQ(PriorityControl().Current(), before);
}

}  // namespace
}  // namespace telvari
