#pragma once

#include <cstdint>
#include <functional>

namespace telvari {

// The receive side of the USB links: one bridge read fetches everything the
// bridge holds into UsbInBuffer, and ReadByte hands those bytes out one by one.
class TUsbReceiver {
public:
    // The next received byte. While none is at hand it calls waitReady, which
    // returns once the bridge reports bytes and raises on time-out. Only bytes a
    // read really delivered are handed out.
    std::uint8_t ReadByte(const std::function<bool()>& waitReady);
    // The next read fetches a new batch; what is left of this one is dropped.
    void Restart() { TransferCount = BatchSize = 0; }
    // Drops the batch and everything the bridge still holds.
    void Purge();

    // How many bytes of the batch have been handed out.
    std::uint32_t TransferCount = 0;
    // How many bytes the read of the batch delivered.
    std::uint32_t BatchSize = 0;
};

}  // namespace telvari
