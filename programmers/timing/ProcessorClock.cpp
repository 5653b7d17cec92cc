#include "programmers/timing/ProcessorClock.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

TProcessorClock processorClock;

std::optional<std::string> ReadFile(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A frequency file of /sys holds kHz.
std::optional<double> SysFrequencyMHz(const char* path) {
    const auto text = ReadFile(path);
    if (!text) return std::nullopt;
    try {
        const double kHz = std::stod(*text);
        if (kHz > 0) return kHz / 1000.0;
    } catch (const std::exception&) {
        // An unreadable number counts as a missing file.
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> CpuInfoMHz(const std::string& cpuinfo) {
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("cpu MHz", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) return std::nullopt;
        try {
            const double mhz = std::stod(line.substr(colon + 1));
            if (mhz > 0) return mhz;
        } catch (const std::exception&) {
            // Not a number: the file does not tell the clock.
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> ReadProcessorMHz() {
    if (auto mhz = SysFrequencyMHz("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency")) return mhz;
    if (auto mhz = SysFrequencyMHz("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) return mhz;
    if (const auto text = ReadFile("/proc/cpuinfo")) return CpuInfoMHz(*text);
    return std::nullopt;
}

TProcessorClock& ProcessorClock() { return processorClock; }

void ResetProcessorClock() { processorClock = TProcessorClock{}; }

std::uint16_t GetCpuMHz() {
    TProcessorClock& pc = processorClock;
    if (pc.CpuMHzKnown) return static_cast<std::uint16_t>(pc.CpuMHz);
    const std::optional<double> mhz = pc.Source ? pc.Source() : std::nullopt;
    const double value = mhz ? *mhz : static_cast<double>(Clock().TicksPerSecond()) / 1e6;
    pc.CpuMHz = static_cast<std::uint32_t>(std::max(1.0, std::trunc(value + 0.5)));
    pc.MsPerTick = 0.001L / pc.CpuMHz;
    pc.UsPerTick = 1.0L / pc.CpuMHz;
    pc.NsPerTick = 1000.0L / pc.CpuMHz;
    pc.CpuMHzKnown = true;
    return static_cast<std::uint16_t>(pc.CpuMHz);
}

std::int64_t NanosecondsToTicks(std::uint32_t nanoseconds) {
    if (!processorClock.CpuMHzKnown) GetCpuMHz();
    return std::llround(static_cast<long double>(nanoseconds) / processorClock.NsPerTick);
}

}  // namespace telvari
