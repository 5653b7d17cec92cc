#include "app/ProgressPacer.h"

#include "programmers/timing/Clock.h"

namespace telvari {

bool TProgressPacer::Due(int position, int total) {
    const std::int64_t now = Clock().NowMicroseconds();
    if (position < total && shown_ && now - lastShown_ < interval_) return false;
    shown_ = true;
    lastShown_ = now;
    return true;
}

}  // namespace telvari
