#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace telvari {

// The processor clock in MHz as the system reports it: the base frequency of
// /sys, else its highest frequency, else "cpu MHz" of /proc/cpuinfo; none when
// none of them can be read.
std::optional<double> ReadProcessorMHz();
// "cpu MHz" of the first processor in a /proc/cpuinfo text.
std::optional<double> CpuInfoMHz(const std::string& cpuinfo);

// The processor clock, asked for once and kept for the rest of the run.
struct TProcessorClock {
    std::uint32_t CpuMHz = 0;
    bool CpuMHzKnown = false;
    long double MsPerTick = 0;
    long double UsPerTick = 0;
    long double NsPerTick = 0;
    // Where the clock comes from; the system files unless a test replaced it.
    std::function<std::optional<double>()> Source = ReadProcessorMHz;
};

TProcessorClock& ProcessorClock();
void ResetProcessorClock();

// The processor clock in MHz. When the system does not tell it, the rate of the
// process clock's ticks stands in, so that tick conversions still match the
// counter the delays run on.
std::uint16_t GetCpuMHz();
// round(nanoseconds x MHz / 1000).
std::int64_t NanosecondsToTicks(std::uint32_t nanoseconds);

}  // namespace telvari
