#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/FirmwareModel.h"
#include "sim/SimBridge.h"

namespace telvari::sim {

// Makes the firmware of one simulated programmer for the named target device.
using TFirmwareFactory = std::function<std::shared_ptr<TFirmwareModel>(const std::string& deviceName)>;

// The firmware that InstallBridgeFromEnvironment plugs into each programmer:
// unless another was set, one that answers as the ISP or the JTAG firmware,
// whichever kind opens it; nullptr restores it.
void SetSimFirmwareFactory(TFirmwareFactory factory);

// With TELVARI_BRIDGE=sim: puts a simulated bus in place of libftdi1, with
// TELVARI_SIM_PROGRAMMERS programmers (default 1, at most 16) whose targets
// are the device TELVARI_SIM_DEVICE names (default ATmega328). Returns whether
// it did. The program's main calls it before the first programmer opens.
bool InstallBridgeFromEnvironment();

// The bus installed by InstallBridgeFromEnvironment, or nullptr.
TSimBridge* InstalledSimBridge();

// Serial number of the simulated programmer number index (from 0).
std::string SimSerialNumber(int index);

}  // namespace telvari::sim
