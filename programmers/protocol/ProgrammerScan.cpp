#include "programmers/protocol/ProgrammerScan.h"

#include "programmers/bridge/UsbBridge.h"
#include "programmers/isp/SmartUSB.h"

namespace telvari {

TProgrammerScan ScanForProgrammers() {
    TUsbBridgeState& bridge = UsbBridge();
    TProgrammerScan scan;
    for (std::uint32_t i = 0; i < UsbSerialSlots; ++i) {
        const TBridgeStatus status = GetFTDeviceDescription(i);
        if (status == BRIDGE_ACCESS_DENIED) scan.AccessDenied = true;
        if (status != BRIDGE_OK || bridge.UsbDeviceString != UsbProgrammerDescription) continue;
        if (GetFTDeviceSerialNo(i) == BRIDGE_OK) scan.Serials[i] = bridge.UsbDeviceString;
    }
    return scan;
}

EISPException NoPermission(const std::string& hardwareName) {
    return EISPException("Programmer found but it cannot be opened: no permission to use its USB device",
                         hardwareName,
                         "Install the udev rule udev/60-telvari.rules as README.md says, then unplug and plug in "
                         "the programmer");
}

}  // namespace telvari
