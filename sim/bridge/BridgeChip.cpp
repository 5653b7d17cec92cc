#include "sim/bridge/BridgeChip.h"

#include "programmers/bridge/BridgeBackend.h"

namespace telvari::sim {

namespace {

// Bit 0 of the bridge pins holds the programmer's controller in reset while low.
constexpr std::uint8_t ControllerResetPin = 0x01;
// In asynchronous bit-bang mode the bridge steps through pin states at 16 times its baud rate.
constexpr std::uint32_t PinStatesPerBaud = 16;

}  // namespace

void TBridgeChip::Write(std::span<const std::uint8_t> data) {
    if (BitMode == BRIDGE_MODE_ASYNC_BITBANG) {
        for (std::uint8_t value : data) {
            const std::uint8_t before = DrivenPins;
            DrivenPins = static_cast<std::uint8_t>((before & ~BitMask) | (value & BitMask));
            PinWrites.push_back(value);
            PinsChanged();
            const bool released = (BitMask & ControllerResetPin) && !(before & ControllerResetPin) &&
                                  (DrivenPins & ControllerResetPin);
            if (released) Restart();
        }
    } else if (Firmware) {
        std::vector<std::uint8_t> reply;
        Firmware->OnWrite(data, reply);
        Received.insert(Received.end(), reply.begin(), reply.end());
    }
}

void TBridgeChip::SetBitMode(std::uint8_t mask, std::uint8_t mode) {
    BitMask = mask;
    BitMode = mode;
    PinsChanged();
}

std::uint8_t TBridgeChip::ReadPins() const {
    const std::uint8_t outputs = BitMode == BRIDGE_MODE_ASYNC_BITBANG ? BitMask : 0;
    const std::uint8_t farSide = Pins ? Pins->DrivenLevels() : 0xFF;
    return static_cast<std::uint8_t>((DrivenPins & outputs) | (InputPins & farSide & ~outputs));
}

void TBridgeChip::PowerUp() {
    BitMask = 0;
    BitMode = BRIDGE_MODE_RESET;
    DrivenPins = 0xFF;
    PinWrites.clear();
    PinsChanged();
    Restart();
}

void TBridgeChip::Restart() {
    Received.clear();
    if (Firmware) Firmware->OnReset();
}

void TBridgeChip::PortReset() {
    BitMode = BRIDGE_MODE_RESET;
    PinsChanged();
    Restart();
}

void TBridgeChip::PinsChanged() {
    if (!Pins) return;
    const std::uint8_t outputs = BitMode == BRIDGE_MODE_ASYNC_BITBANG ? BitMask : 0;
    const auto levels = static_cast<std::uint8_t>((DrivenPins & outputs) | ~outputs);
    Pins->OnPins(levels, BaudRate * PinStatesPerBaud);
}

}  // namespace telvari::sim
