#include <algorithm>

#include "core/Exceptions.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/jtag/SmartJTAG.h"

namespace telvari {

namespace {

constexpr std::int64_t ReplyWaitUs = 2000000;

}  // namespace

void TSmartJTAG::WriteByte(std::uint8_t value) {
    // A command never comes near the buffer's size; should one, it goes out in parts.
    if (PendingCount == UsbBufferSize) Flush();
    UsbBridge().UsbOutBuffer[PendingCount++] = value;
    Receiver.Restart();
}

void TSmartJTAG::Flush() {
    if (PendingCount == 0) return;
    WriteFTDevice(PendingCount);
    PendingCount = 0;
}

std::uint8_t TSmartJTAG::ReadByte() {
    return Receiver.ReadByte([this] {
        Flush();
        return WaitReady();
    });
}

bool TSmartJTAG::WaitReady() {
    // No window events run during this link's waits: no host is given.
    WaitForFTQueue(
        ReplyWaitUs, [](std::uint32_t queued) { return queued != 0; },
        [this] {
            PurgeReceive();
            throw EISPException("ISP timed out: try a different programming speed in setup", HardwareName,
                                "Check Leads and Connections");
        },
        nullptr);
    return true;
}

void TSmartJTAG::PurgeReceive() { Receiver.Purge(); }

void TSmartJTAG::ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count, std::uint8_t) {
    Send({cmd, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
    for (int i = 0; i < count; ++i) {
        const std::uint8_t value = ReadByte();
        const auto at = static_cast<std::size_t>(offset + i);
        if (at < dest.size()) dest[at] = value;
    }
    CheckReply();
}

}  // namespace telvari
