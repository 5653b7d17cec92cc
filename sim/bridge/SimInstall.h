#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/bridge/SimBridge.h"
#include "sim/firmware/FirmwareModel.h"

namespace telvari::sim {

// Makes the firmware of one simulated programmer for the named target device.
using TFirmwareFactory = std::function<std::shared_ptr<TFirmwareModel>(const std::string& deviceName)>;

// The firmware that InstallBridgeFromEnvironment plugs into each programmer:
// unless another was set, one that answers with the command set of whichever
// kind drives it (MakeLinkFirmware); nullptr restores that.
void SetSimFirmwareFactory(TFirmwareFactory factory);

// With TELVARI_BRIDGE=sim: puts a simulated bus in place of libftdi1, with
// TELVARI_SIM_PROGRAMMERS programmers (default 1, at most 16) whose targets
// are the device TELVARI_SIM_DEVICE names (default ATmega328), each with its
// own controller on the bridge's bit-bang pins, and hands the bus to use (the
// bridge layer's SetBridgeBackend). Returns whether it did. The program's main
// calls it before the first programmer opens.
bool InstallBridgeFromEnvironment(void (*use)(TBridgeBackend*));

// The bus installed by InstallBridgeFromEnvironment, or nullptr.
TSimBridge* InstalledSimBridge();

// Serial number of the simulated programmer number index (from 0).
std::string SimSerialNumber(int index);

}  // namespace telvari::sim
