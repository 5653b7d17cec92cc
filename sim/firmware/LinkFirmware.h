#pragma once

#include <memory>
#include <string>

#include "sim/firmware/FirmwareModel.h"

namespace telvari::sim {

// The firmware of one programmer that every USB kind can drive: behind it the
// ISP, UPDI, TPI and JTAG firmwares, each with its own target of the named
// device, made on first use and kept while kinds come and go. Which of them
// answers is read from the wire alone: after a reset the commands all of them
// share (identification, version, power, voltage, clock options) reach every
// firmware that knows them, and the first command that only one firmware knows
// hands the programmer to that firmware until the next reset.
std::shared_ptr<TFirmwareModel> MakeLinkFirmware(const std::string& deviceName);

}  // namespace telvari::sim
