#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Device.h"
#include "sim/firmware/FirmwareModel.h"
#include "sim/target/AvrTarget.h"

namespace telvari::sim {

// The target a device of the device list makes, as the ISP kind programs it.
TAvrTargetSpec TargetSpecFromDevice(const TDevice& device);

// The device the simulated target is built from: the name as written (without
// case), a variant spelt out ("ATmega48P" for "ATmega48/P/A/PA"), or else the
// longest device name it begins with ("ATmega328" for "ATmega328P"); none when
// nothing fits.
const TDevice* FindSimDevice(const std::string& name);

// An ISP programmer's firmware with a target of the named device; none for an
// unknown name, so that the simulated programmer stays silent.
std::shared_ptr<TFirmwareModel> MakeIspFirmware(const std::string& deviceName);

}  // namespace telvari::sim
