#pragma once

#include <cstdint>

namespace telvari {

// Decides which progress values the window's bar takes. A driver reports once per
// page or block, far more often than a person can follow, and every value the bar
// takes may cost a synchronous repaint; so the bar takes the last value of a run
// at once and the others at most once per interval of the program's clock.
class TProgressPacer {
public:
    explicit TProgressPacer(std::int64_t intervalMicroseconds = 33000) : interval_(intervalMicroseconds) {}

    // True when the bar should take this value now.
    bool Due(int position, int total);

private:
    std::int64_t interval_;
    bool shown_ = false;
    std::int64_t lastShown_ = 0;
};

}  // namespace telvari
