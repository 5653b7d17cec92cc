#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telvari {

// How a run of an external program ended.
struct TProcessResult {
    bool Started = false;
    // Still running at the time limit, and ended then.
    bool TimedOut = false;
    // The program's exit code; -1 when it did not exit by itself.
    int ExitCode = -1;

    bool Succeeded() const { return Started && !TimedOut && ExitCode == 0; }
};

// Five minutes: long enough for any conversion, short enough that a hung
// converter does not hold the window for ever.
inline constexpr std::int64_t DefaultProcessTimeLimitMs = 300000;

// Runs the program hidden and waits for it. The program is found on the search
// path and gets the arguments as they are: no shell sees them, so names with
// blanks or shell characters stay one argument each. It reads nothing, its output
// is dropped, it inherits no open files, and it runs in the caller's current
// folder. The limit is real time, also where the process runs on a virtual clock:
// the program runs at its own pace, which no virtual clock speeds up.
TProcessResult ExecuteAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              std::int64_t timeLimitMs = DefaultProcessTimeLimitMs);

}  // namespace telvari
