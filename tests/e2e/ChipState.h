#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/isp/IspFirmware.h"
#include "sim/jtag/JtagFirmware.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/updi/UpdiFirmware.h"

namespace telvari::test {

// Everything a chip keeps, memories, fuses and lock, one byte after the other:
// two states compare equal only when nothing was written in between.
inline std::vector<std::uint8_t> ChipState(sim::TAvrTarget& chip) {
    std::vector<std::uint8_t> state = chip.Flash();
    state.insert(state.end(), chip.Eeprom().begin(), chip.Eeprom().end());
    for (const std::uint8_t byte : {chip.LowFuse(), chip.HighFuse(), chip.ExtFuse(), chip.LockByte()})
        state.push_back(byte);
    return state;
}
inline std::vector<std::uint8_t> ChipState(sim::TIspFirmware& firmware) { return ChipState(firmware.Target()); }
inline std::vector<std::uint8_t> ChipState(sim::TJtagFirmware& firmware) {
    return ChipState(firmware.Target().Memory());
}
inline std::vector<std::uint8_t> ChipState(sim::TTpiFirmware& firmware) {
    std::vector<std::uint8_t> state = firmware.Target().Flash();
    state.push_back(firmware.Target().Configuration());
    state.push_back(firmware.Target().LockByte());
    return state;
}
inline std::vector<std::uint8_t> ChipState(sim::TUpdiFirmware& firmware) {
    sim::TUpdiTarget& chip = firmware.Target();
    std::vector<std::uint8_t> state;
    for (const std::vector<std::uint8_t>* bytes :
         {&chip.Flash(), &chip.Eeprom(), &chip.UserRow(), &chip.BootRow(), &chip.Fuses(), &chip.LockKey()})
        state.insert(state.end(), bytes->begin(), bytes->end());
    return state;
}

// The chip's Flash.
inline std::vector<std::uint8_t>& FlashOf(sim::TIspFirmware& firmware) { return firmware.Target().Flash(); }
inline std::vector<std::uint8_t>& FlashOf(sim::TJtagFirmware& firmware) { return firmware.Target().Memory().Flash(); }
inline std::vector<std::uint8_t>& FlashOf(sim::TTpiFirmware& firmware) { return firmware.Target().Flash(); }
inline std::vector<std::uint8_t>& FlashOf(sim::TUpdiFirmware& firmware) { return firmware.Target().Flash(); }

// A chip that has been in use on a board: zeros in its Flash, and a fuse no
// device comes with (a crystal oscillator; the clock put out on CKOUT), so that
// any write of them shows.
inline void Wear(sim::TAvrTarget& chip) {
    std::fill(chip.Flash().begin(), chip.Flash().end(), 0x00);
    chip.LowFuse() = 0xFF;
}
inline void Wear(sim::TIspFirmware& firmware) { Wear(firmware.Target()); }
inline void Wear(sim::TJtagFirmware& firmware) { Wear(firmware.Target().Memory()); }
inline void Wear(sim::TTpiFirmware& firmware) {
    std::fill(FlashOf(firmware).begin(), FlashOf(firmware).end(), 0x00);
    firmware.Target().Configuration() = 0xFB;
}
inline void Wear(sim::TUpdiFirmware& firmware) { std::fill(FlashOf(firmware).begin(), FlashOf(firmware).end(), 0x00); }

}  // namespace telvari::test
