#include "programmers/timing/RovanTimer.h"

#include <cstdio>
#include <string>

#include "core/Exceptions.h"
#include "programmers/timing/Clock.h"
#include "programmers/timing/ProcessorClock.h"

namespace telvari {

namespace {

void BusyWait(long double microseconds, long double minimum, std::int64_t frequency) {
    if (microseconds < minimum) {
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.2Lf", 1e6L / static_cast<long double>(frequency));
        throw Exception(std::string("Delay too low.\r\nMin allowed ") + shown + " microsec");
    }
    TClock& clock = Clock();
    const std::int64_t start = clock.NowTicks();
    const long double seconds = microseconds / 1e6L;
    while (static_cast<long double>(clock.NowTicks() - start) / static_cast<long double>(frequency) <= seconds) {
    }
}

}  // namespace

TRovanTimer::TRovanTimer() {
    const std::int64_t frequency = Clock().TicksPerSecond();
    if (frequency > 0) {
        quantumFrequency_ = timeStampFrequency_ = frequency;
        quantumMinMicroseconds_ = timeStampMinMicroseconds_ = 1e6L / static_cast<long double>(frequency);
    }
    exactCpuSpeed_ = ProcessorClock().Source ? ProcessorClock().Source().value_or(0.0) : 0.0;
}

void TRovanTimer::DelayQT(long double microseconds) const {
    BusyWait(microseconds, quantumMinMicroseconds_, quantumFrequency_);
}

void TRovanTimer::DelayTS(long double microseconds) const {
    BusyWait(microseconds, timeStampMinMicroseconds_, timeStampFrequency_);
}

}  // namespace telvari
