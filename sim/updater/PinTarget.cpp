#include "sim/updater/PinTarget.h"

#include <utility>

namespace telvari::sim {

namespace {

// The fastest SCK the pins can make: low, data, high, low again.
constexpr std::uint32_t PinStatesPerSck = 4;
constexpr int BitsPerInstruction = 32;

}  // namespace

TPinTarget::TPinTarget(TAvrTargetSpec spec) : target_(std::move(spec)) {}

void TPinTarget::SetSyncSlip(int bits, int times) {
    slipBits_ = ((bits % BitsPerInstruction) + BitsPerInstruction) % BitsPerInstruction;
    slipTimes_ = times;
}

void TPinTarget::OnPins(std::uint8_t levels, std::uint32_t pinRateHz) {
    sckHz_ = pinRateHz / PinStatesPerSck;
    const bool resetLow = (levels & ResetPin) == 0;
    if (resetLow != resetLow_) {
        resetLow_ = resetLow;
        target_.SetReset(resetLow);
        StartOver();
        if (resetLow && slipTimes_ != 0) Slip();
        Latch();
    }
    const bool sck = (levels & SckPin) != 0;
    if (sck == sck_) return;
    sck_ = sck;
    // Out of reset the programming interface does not listen.
    if (!resetLow_) return;
    if (sck) {
        Rising((levels & MosiPin) != 0);
    } else {
        Falling();
    }
}

std::uint8_t TPinTarget::DrivenLevels() const {
    if (!resetLow_) return 0xFF;
    const bool high = ((out_ >> (7 - shown_)) & 1) != 0;
    return high ? 0xFF : static_cast<std::uint8_t>(~MisoPin);
}

void TPinTarget::StartOver() {
    bits_ = shown_ = pos_ = 0;
    in_ = 0;
    frame_ = {};
    frameFault_ = false;
}

void TPinTarget::Slip() {
    if (slipTimes_ > 0) --slipTimes_;
    pos_ = slipBits_ / 8;
    bits_ = shown_ = slipBits_ % 8;
    // The bytes the controller believes it has already received.
    for (int i = 0; i < pos_; ++i) target_.Transfer(0x00, sckHz_);
}

void TPinTarget::Rising(bool mosi) {
    in_ = static_cast<std::uint8_t>((in_ << 1) | (mosi ? 1 : 0));
    if (++bits_ == 8) ByteDone();
}

void TPinTarget::Falling() {
    if (bits_ == 8) {
        bits_ = 0;
        in_ = 0;
        Latch();
    }
    shown_ = bits_;
}

void TPinTarget::ByteDone() {
    if (pos_ == 0) {
        auto it = faults_.find(in_);
        frameFault_ = it != faults_.end() && it->second.Times != 0;
        if (frameFault_) {
            fault_ = it->second;
            if (it->second.Times > 0) --it->second.Times;
        }
    }
    frame_.In[pos_] = in_;
    frame_.Out[pos_] = out_;
    if (!Faulted(TPinFault::Kind::Ignored)) target_.Transfer(in_, sckHz_);
    if (++pos_ == 4) {
        frames_.push_back(std::exchange(frame_, {}));
        pos_ = 0;
        frameFault_ = false;
    }
}

void TPinTarget::Latch() {
    if (Faulted(TPinFault::Kind::Ignored)) {
        out_ = 0xFF;
    } else if (Faulted(TPinFault::Kind::WrongOutput) && pos_ == 3) {
        out_ = fault_.Value;
    } else {
        out_ = target_.NextOut(sckHz_);
    }
}

}  // namespace telvari::sim
