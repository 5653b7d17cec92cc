#pragma once

#include <cstdint>
#include <memory>

#include "core/Device.h"
#include "sim/updater/PinTarget.h"

namespace telvari::sim {

// The fuse values the programmer's controller runs with.
inline constexpr std::uint8_t ControllerLowFuse = 0x6F;
inline constexpr std::uint8_t ControllerHighFuse = 0xD9;
inline constexpr std::uint8_t ControllerLockByte = 0xFC;

// The device entry of the programmer's own controller, looked up by name with
// the mode mask that names it.
const TDevice& ProgrammerControllerDevice();

// The controller of a simulated programmer as it leaves the factory: firmware
// in its Flash, clock fuses set for the programmer's crystal, lock bits programmed.
std::shared_ptr<TPinTarget> MakeProgrammerController();

}  // namespace telvari::sim
