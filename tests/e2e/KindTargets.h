#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Device.h"
#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"
#include "sim/jtag/JtagFirmware.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/tpi/TpiTargets.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"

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

// The kind's simulated firmware with a powered target of the device: its power
// switch and what the chip holds.
struct TTarget {
    std::shared_ptr<sim::TFirmwareModel> Firmware;
    std::function<void(bool)> Power;
    std::function<std::vector<std::uint8_t>()> State;
};
using TMaker = std::function<TTarget(const TDevice&)>;

template <typename TFirmware, auto Spec>
TTarget Powered(const TDevice& device) {
    auto firmware = std::make_shared<TFirmware>(Spec(device));
    firmware->SetSelfPowered(true);
    return {firmware, [firmware](bool on) { firmware->SetSelfPowered(on); },
            [firmware] { return ChipState(*firmware); }};
}
inline const TMaker Isp = Powered<sim::TIspFirmware, sim::TargetSpecFromDevice>;
inline const TMaker Tpi = Powered<sim::TTpiFirmware, sim::TpiTargetSpecFromDevice>;
inline const TMaker Jtag = Powered<sim::TJtagFirmware, sim::JtagTargetSpecFromDevice>;
inline const TMaker Updi = Powered<sim::TUpdiFirmware, sim::UpdiTargetSpecFromDevice>;

// A device, the kind that programs it and its target.
struct TDeviceOnBus {
    const char* Kind;
    std::uint16_t Mask;
    const char* Device;
    TMaker Make;
};
inline const TDeviceOnBus Atmega328{"MORVEX ISP", ModeIsp, "ATmega328", Isp};
inline const TDeviceOnBus Attiny10{"MORVEX TPI", ModeTpi, "ATtiny10", Tpi};
inline const TDeviceOnBus Atmega128{"MORVEX JTAG", ModeJtag, "ATmega128", Jtag};
inline const TDeviceOnBus Attiny1614{"MORVEX UPDI", ModeUpdi, "ATtiny1614", Updi};

}  // namespace telvari::test
