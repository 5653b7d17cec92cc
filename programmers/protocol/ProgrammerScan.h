#pragma once

#include <array>
#include <string>

#include "core/Exceptions.h"
#include "programmers/protocol/ProgrammerGlobals.h"

namespace telvari {

// The programmers among the attached bridge devices.
struct TProgrammerScan {
    // Serial numbers by bridge index; empty where there is no programmer.
    std::array<std::string, UsbSerialSlots> Serials;
    // A bridge device that this user may not open was passed over: it cannot be
    // told whether it is a programmer, but it is likely one.
    bool AccessDenied = false;
};

// Reads description and serial number of every bridge index the last device
// count listed.
TProgrammerScan ScanForProgrammers();

// What an open raises when the only bridge it found may not be opened by this
// user: replugging does not help, the udev rule does.
EISPException NoPermission(const std::string& hardwareName);

}  // namespace telvari
