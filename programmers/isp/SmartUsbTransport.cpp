#include <algorithm>

#include "core/Exceptions.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/protocol/ProgrammerGlobals.h"

namespace telvari {

namespace {

constexpr std::uint16_t DefaultReplyTimeout = 64;
// 187.5 s, and 4 s on the UPDI link.
constexpr std::int64_t MaxReplyEighths = 1500;
constexpr std::int64_t UpdiReplyEighths = 32;

// ReplyTimeout, after a value of 0 became the default.
std::int64_t ReplyEighths() {
    TProgrammerGlobals& globals = ProgrammerGlobals();
    if (globals.ReplyTimeout == 0) globals.ReplyTimeout = DefaultReplyTimeout;
    return globals.ReplyTimeout;
}

}  // namespace

std::int64_t TSmartUSB::ReplyWaitLimit() {
    std::int64_t eighths = std::min(ReplyEighths(), MaxReplyEighths);
    if (ProgrammerGlobals().LinkType == LinkUpdi) eighths = UpdiReplyEighths;
    return eighths * MicrosecondsPerEighth;
}

std::int64_t TSmartUSB::BlockReadLimit() {
    // A block of 8 KB at the slowest clocks may take longer than the cap of the
    // one-byte replies; the wait computed for it is what it may need.
    return ReplyEighths() * MicrosecondsPerEighth;
}

void TSmartUSB::RaiseTimeout(bool byLink) {
    PurgeReceive();
    if (byLink && ProgrammerGlobals().LinkType == LinkUpdi) {
        ErasePending = false;
        InProgMode = false;
        throw EISPException("UPDI timed out : use Reset button to Reset UPDI", HardwareName,
                            "Check Leads and Connections");
    }
    throw EISPException("ISP timed out: try a different programming speed in setup", HardwareName,
                        "Check Leads and Connections");
}

bool TSmartUSB::WaitReady() {
    WaitForFTQueue(
        ReplyWaitLimit(), [](std::uint32_t queued) { return queued != 0; }, [this] { RaiseTimeout(true); }, Host);
    return true;
}

std::uint8_t TSmartUSB::ReadByte() {
    return Receiver.ReadByte([this] { return WaitReady(); });
}

void TSmartUSB::WriteByte(std::uint8_t value) {
    UsbBridge().UsbOutBuffer[0] = value;
    WriteFTDevice(1);
    Receiver.Restart();
}

void TSmartUSB::WriteBytes(std::span<const std::uint8_t> bytes) {
    const std::size_t n = std::min(bytes.size(), UsbBufferSize);
    std::copy_n(bytes.begin(), n, UsbBridge().UsbOutBuffer.begin());
    WriteFTDevice(static_cast<std::uint32_t>(n));
}

void TSmartUSB::PurgeReceive() { Receiver.Purge(); }

void TSmartUSB::ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count, std::uint8_t) {
    TUsbBridgeState& bridge = UsbBridge();
    bridge.UsbOutBuffer[0] = cmd;
    bridge.UsbOutBuffer[1] = static_cast<std::uint8_t>(count);
    bridge.UsbOutBuffer[2] = static_cast<std::uint8_t>(count >> 8);
    WriteFTDevice(3);
    // The data and the reply byte arrive together; an error reply instead of the
    // data never reaches that count and ends as a time-out.
    const auto want = static_cast<std::uint32_t>(count) + 1;
    WaitForFTQueue(
        BlockReadLimit(), [want](std::uint32_t queued) { return queued == want; }, [this] { RaiseTimeout(false); },
        Host);
    const std::uint32_t got = ReadFTDevice(static_cast<std::uint32_t>(count));
    // The read refilled the receive buffer, so the batch it held is gone.
    Receiver.Restart();
    if (got != static_cast<std::uint32_t>(count)) RaiseTimeout(false);
    std::copy_n(bridge.UsbInBuffer.begin(), count, dest.begin() + offset);
    CheckReply();
}

bool TSmartUSB::ReadPin(std::uint8_t bit) {
    // Here TransferCount counts the bit-bang bytes built in the transmit buffer.
    if (Receiver.TransferCount != 0) WriteFTDevice(Receiver.TransferCount);
    Receiver.Restart();
    std::uint8_t pins = 0;
    LastBridgeStatus = GetFTBitMode(pins);
    // A level read from a bridge that has gone would be taken for the pin's, and
    // the lost programmer for one that answers wrongly.
    if (LastBridgeStatus == BRIDGE_DEVICE_NOT_FOUND)
        throw EISPException(FTErrorText("FT_GetBitMode", LastBridgeStatus), HardwareName, "");
    return ((pins >> bit) & 1) != 0;
}

}  // namespace telvari
