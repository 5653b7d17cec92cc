#include "programmers/protocol/ProgrammerGlobals.h"

#include <algorithm>

namespace telvari {

namespace {

TProgrammerGlobals globals;

}  // namespace

TProgrammerGlobals& ProgrammerGlobals() { return globals; }

void ResetProgrammerGlobals() { globals = TProgrammerGlobals{}; }

std::int32_t UsableUsbLatency(std::int64_t latency) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(latency, MinUsbLatency, MaxUsbLatency));
}

}  // namespace telvari
