#include "programmers/bridge/UsbReceiver.h"

#include "programmers/bridge/UsbBridge.h"

namespace telvari {

std::uint8_t TUsbReceiver::ReadByte(const std::function<bool()>& waitReady) {
    TUsbBridgeState& bridge = UsbBridge();
    while (TransferCount >= BatchSize) {
        Restart();
        waitReady();
        BatchSize = ReadFTDevice(bridge.UsbQueueCount);
        // A read that delivers nothing must not leave a stale count behind, or the
        // wait would return at once forever; it now has to see new bytes or time out.
        if (BatchSize == 0) bridge.UsbQueueCount = 0;
    }
    const std::uint8_t value = bridge.UsbInBuffer[TransferCount++];
    if (TransferCount == BatchSize) Restart();
    return value;
}

void TUsbReceiver::Purge() {
    Restart();
    DrainFTReceive();
}

}  // namespace telvari
