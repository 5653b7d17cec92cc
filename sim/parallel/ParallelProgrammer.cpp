#include "sim/parallel/ParallelProgrammer.h"

namespace telvari::sim {

namespace {

constexpr int ResetPin = 1;
constexpr int HandshakePin = 10;
constexpr int DataInPin = 11;
constexpr int ClockPin = 14;
constexpr int DataOutPin = 16;
constexpr std::uint32_t FirstPortBase = 0x378;

}  // namespace

TSimParallelPort::TSimParallelPort(TFirmwareModel& firmware, int portCount)
    : firmware_(firmware), bases_(static_cast<std::size_t>(portCount), FirstPortBase) {}

std::uint32_t TSimParallelPort::BaseAddress() {
    if (!active_ || selected_ < 1 || selected_ > PortCount()) return 0;
    return bases_[static_cast<std::size_t>(selected_ - 1)];
}

void TSimParallelPort::SetSilent(bool silent) {
    silent_ = silent;
    if (running_ && !midBit_) Idle();
}

bool TSimParallelPort::GetPin(int pin) {
    if (!Reachable() || pin < 1 || pin > 17) return false;
    if (pin == HandshakePin) return handshake_;
    if (pin == DataInPin) return dataIn_;
    return pins_[static_cast<std::size_t>(pin)];
}

void TSimParallelPort::SetPin(int pin, bool high) {
    if (!Reachable() || pin < 1 || pin > 17) return;
    const bool was = pins_[static_cast<std::size_t>(pin)];
    pins_[static_cast<std::size_t>(pin)] = high;
    if (pin == ResetPin && was != high) {
        if (high) {
            Restart();
        } else {
            running_ = false;
            handshake_ = false;
            dataIn_ = true;
        }
    }
    if (pin == ClockPin && was != high && running_) high ? ClockRose() : ClockFell();
}

void TSimParallelPort::Restart() {
    firmware_.OnReset();
    ++restarts_;
    running_ = true;
    bit_ = 0;
    midBit_ = false;
    received_.clear();
    outgoing_.assign(identification_.begin(), identification_.end());
    Idle();
}

// Between bytes data-in tells the host whether a byte waits for it.
void TSimParallelPort::Idle() {
    handshake_ = !silent_;
    dataIn_ = outgoing_.empty();
}

void TSimParallelPort::ClockRose() {
    if (silent_) return;
    if (bit_ == 0) direction_ = outgoing_.empty() ? Direction::ToProgrammer : Direction::ToHost;
    const int shift = 7 - bit_;
    if (direction_ == Direction::ToProgrammer) {
        shift_ = static_cast<std::uint8_t>(shift_ << 1 | (pins_[DataOutPin] ? 1 : 0));
        dataIn_ = (echo_ >> shift & 1) != 0;
    } else {
        dataIn_ = (outgoing_.front() >> shift & 1) != 0;
    }
    midBit_ = true;
    if (!stuck_) handshake_ = false;
}

void TSimParallelPort::ClockFell() {
    if (!midBit_) return;
    midBit_ = false;
    handshake_ = true;
    if (++bit_ < 8) return;
    bit_ = 0;
    if (direction_ == Direction::ToProgrammer) {
        received_.push_back(shift_);
        std::vector<std::uint8_t> reply;
        firmware_.OnWrite(std::span<const std::uint8_t>(&shift_, 1), reply);
        outgoing_.insert(outgoing_.end(), reply.begin(), reply.end());
    } else {
        outgoing_.pop_front();
    }
    Idle();
}

}  // namespace telvari::sim
