#pragma once

#include <cstdint>

namespace telvari {

// The time base of every driver wait and time-out. The process uses the steady
// clock; a test installs a virtual clock so that time-outs pass without waiting.
class TClock {
public:
    virtual ~TClock() = default;
    virtual std::int64_t NowMicroseconds() = 0;
    // Busy or sleeping wait; a virtual clock just moves on.
    virtual void WaitMicroseconds(std::int64_t microseconds) = 0;
    // The finest count the clock offers, for the precise delays.
    virtual std::int64_t NowTicks() { return NowMicroseconds(); }
    virtual std::int64_t TicksPerSecond() { return 1000000; }
};

class TSteadyClock final : public TClock {
public:
    std::int64_t NowMicroseconds() override;
    void WaitMicroseconds(std::int64_t microseconds) override;
    std::int64_t NowTicks() override;
    std::int64_t TicksPerSecond() override { return 1000000000; }
};

// Time moves only when asked: each reading advances it by `step`, so a busy loop
// that polls the clock ends after a bounded number of polls.
class TVirtualClock final : public TClock {
public:
    explicit TVirtualClock(std::int64_t step = 10) : step_(step) {}
    std::int64_t NowMicroseconds() override { return now_ += step_; }
    void WaitMicroseconds(std::int64_t microseconds) override { now_ += microseconds; }
    void Advance(std::int64_t microseconds) { now_ += microseconds; }
    std::int64_t Peek() const { return now_; }

private:
    std::int64_t now_ = 0;
    std::int64_t step_;
};

// The process-wide clock; SetClock(nullptr) restores the steady clock.
TClock& Clock();
void SetClock(TClock* clock);

}  // namespace telvari
