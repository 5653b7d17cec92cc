#include "programmers/timing/Clock.h"

#include <chrono>
#include <thread>

namespace telvari {

namespace {

TSteadyClock steadyClock;
TClock* currentClock = &steadyClock;

}  // namespace

std::int64_t TSteadyClock::NowMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t TSteadyClock::NowTicks() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void TSteadyClock::WaitMicroseconds(std::int64_t microseconds) {
    // Long waits sleep; short ones spin, since a sleep overshoots by tens of microseconds.
    const std::int64_t end = NowMicroseconds() + microseconds;
    if (microseconds > 2000) std::this_thread::sleep_for(std::chrono::microseconds(microseconds - 1000));
    while (NowMicroseconds() < end) {
    }
}

TClock& Clock() { return *currentClock; }

void SetClock(TClock* clock) { currentClock = clock ? clock : &steadyClock; }

}  // namespace telvari
