#pragma once

namespace telvari {

// The scheduling priority of the calling thread, as nice values (higher is lower).
class TPriorityControl {
public:
    virtual ~TPriorityControl() = default;
    virtual int Current() = 0;
    virtual void Set(int nice) = 0;
    // Whether the process may go back from the lowest level to this value.
    virtual bool MayReturnTo(int nice) = 0;
    virtual int Lowest() { return 19; }
};

// nullptr restores the Linux control of the calling thread.
void SetPriorityControl(TPriorityControl* control);
TPriorityControl& PriorityControl();

// Runs a memory pass at the lowest thread priority and restores the previous one
// on every exit, errors included. Where Linux would not let the process raise it
// back, the priority is not lowered at all.
class TLowPriorityScope {
public:
    TLowPriorityScope();
    ~TLowPriorityScope();
    TLowPriorityScope(const TLowPriorityScope&) = delete;
    TLowPriorityScope& operator=(const TLowPriorityScope&) = delete;

    bool Lowered() const { return lowered_; }

private:
    bool lowered_ = false;
    int saved_ = 0;
};

}  // namespace telvari
