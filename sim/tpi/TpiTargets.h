#pragma once

#include <memory>
#include <string>

#include "core/Device.h"
#include "sim/firmware/FirmwareModel.h"
#include "sim/tpi/TpiTarget.h"

namespace telvari::sim {

// The target a TPI device of the device list makes.
TTpiTargetSpec TpiTargetSpecFromDevice(const TDevice& device);

// A TPI programmer's firmware with a target of the named device. A device the
// TPI kind cannot program leaves the TPI pins without a target; an unknown name
// gives none, so that the simulated programmer stays silent.
std::shared_ptr<TFirmwareModel> MakeTpiFirmware(const std::string& deviceName);

}  // namespace telvari::sim
