#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "sim/bridge/PinModel.h"
#include "sim/firmware/FirmwareModel.h"

namespace telvari::sim {

// The far side of one USB bridge chip: its serial side feeds the programmer's
// firmware, its data pins reach the programmer's own controller in bit-bang
// mode. Both the simulated bridge library and the emulated USB device of the
// libftdi1 tests move their bytes through it.
struct TBridgeChip {
    // The firmware behind the bridge's serial side; without one, writes vanish
    // and nothing is ever received.
    std::shared_ptr<TFirmwareModel> Firmware;
    // The circuit on the bit-bang pins (the programmer's own controller);
    // without one, input pins read InputPins alone.
    std::shared_ptr<TPinModel> Pins;

    // Bytes the firmware sent that the host has not read yet.
    std::deque<std::uint8_t> Received;
    std::uint8_t BitMask = 0;
    std::uint8_t BitMode = 0;
    // Levels the bridge drives on its output pins in bit-bang mode.
    std::uint8_t DrivenPins = 0xFF;
    // Levels the outside world puts on the pins that are inputs.
    std::uint8_t InputPins = 0xFF;
    // Every byte written in bit-bang mode, in order.
    std::vector<std::uint8_t> PinWrites;
    std::uint32_t BaudRate = 0;

    // Bytes from the host: pin states in bit-bang mode, else the firmware's input.
    void Write(std::span<const std::uint8_t> data);
    void SetBitMode(std::uint8_t mask, std::uint8_t mode);
    // The present level of the data pins.
    std::uint8_t ReadPins() const;
    // Back to the state of a fresh open: normal mode, pins released, firmware restarted.
    void PowerUp();
    // The serial side starts over: received bytes are dropped and the firmware restarts.
    void Restart();
    // The USB port was reset: the chip comes back in its normal mode, pins released.
    void PortReset();
    // Tells the pin model where the pins now stand.
    void PinsChanged();
};

}  // namespace telvari::sim
