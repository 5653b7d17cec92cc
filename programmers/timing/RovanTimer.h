#pragma once

#include <cstdint>

namespace telvari {

// Microsecond busy waits for the drivers that time pins themselves. Both of its
// counters are the process clock (programmers/timing/Clock.h), whose rate is known
// without measuring, so creating it costs nothing.
class TRovanTimer {
public:
    TRovanTimer();

    bool QuantumTimerExists() const { return quantumFrequency_ > 0; }
    // Length of one tick in microseconds.
    long double QuantumTimerMinmicrosec() const { return quantumMinMicroseconds_; }
    bool TickTimerExists() const { return timeStampFrequency_ > 0; }
    long double TimeStampTimerMinmicrosec() const { return timeStampMinMicroseconds_; }
    // Processor speed in MHz; 0 when the system does not tell it.
    double ExactCPUSpeed() const { return exactCpuSpeed_; }

    // Raise when the wait is shorter than one tick.
    void DelayQT(long double microseconds) const;
    void DelayTS(long double microseconds) const;

private:
    std::int64_t quantumFrequency_ = 0;
    long double quantumMinMicroseconds_ = 0;
    std::int64_t timeStampFrequency_ = 0;
    long double timeStampMinMicroseconds_ = 0;
    double exactCpuSpeed_ = 0;
};

}  // namespace telvari
