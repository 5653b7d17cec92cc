#include "programmers/timing/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace telvari {

namespace {

// On Linux the nice value of PRIO_PROCESS with a thread id belongs to that thread.
class TLinuxPriority final : public TPriorityControl {
public:
    int Current() override {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, Thread());
        return errno == 0 ? nice : 0;
    }
    void Set(int nice) override {
        // A refused change leaves the thread as it was, which is all a caller can ask.
        (void)setpriority(PRIO_PROCESS, Thread(), nice);
    }
    bool MayReturnTo(int nice) override {
        if (geteuid() == 0) return true;
        rlimit limit{};
        if (getrlimit(RLIMIT_NICE, &limit) != 0) return false;
        if (limit.rlim_cur == RLIM_INFINITY) return true;
        return nice >= 20 - static_cast<int>(limit.rlim_cur);
    }

private:
    static id_t Thread() { return static_cast<id_t>(syscall(SYS_gettid)); }
};

TLinuxPriority linuxPriority;
TPriorityControl* control = &linuxPriority;

}  // namespace

void SetPriorityControl(TPriorityControl* c) { control = c ? c : &linuxPriority; }

TPriorityControl& PriorityControl() { return *control; }

TLowPriorityScope::TLowPriorityScope() {
    TPriorityControl& pc = PriorityControl();
    saved_ = pc.Current();
    if (saved_ >= pc.Lowest() || !pc.MayReturnTo(saved_)) return;
    pc.Set(pc.Lowest());
    lowered_ = true;
}

TLowPriorityScope::~TLowPriorityScope() {
    if (lowered_) PriorityControl().Set(saved_);
}

}  // namespace telvari
