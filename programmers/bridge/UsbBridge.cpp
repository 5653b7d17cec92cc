#include "programmers/bridge/UsbBridge.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/Exceptions.h"
#include "programmers/bridge/FtdiBridge.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

TUsbBridgeState state;

TBridgeBackend& Backend() {
    if (!state.Backend) state.Backend = &FtdiBridge();
    return *state.Backend;
}

TBridgeStatus Report(const char* label, TBridgeStatus status) {
    if (status != BRIDGE_OK) ReportFTError(label, status);
    return status;
}

// A text ends at its first zero, or at the end of a buffer that holds none.
std::string TextOf(std::span<const char> buffer) {
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return std::string(buffer.begin(), end);
}

}  // namespace

TUsbBridgeState& UsbBridge() { return state; }

void ResetUsbBridge() {
    state.UsbHandle = 0;
    state.UsbInBuffer.fill(0);
    state.UsbOutBuffer.fill(0);
    state.UsbQueueCount = 0;
    state.UsbDeviceCount = 0;
    state.UsbDeviceString.clear();
    state.UsbBaudRate = 0;
    state.UsbUserArea.fill(0);
    state.UsbUserAreaRead = false;
    state.UsbSerialBuffer.fill(0);
    state.UsbReportErrors = true;
    state.Backend = nullptr;
    state.Host = nullptr;
}

void SetBridgeBackend(TBridgeBackend* backend) { state.Backend = backend; }

void SetBridgeHost(TProgrammerHost* host) { state.Host = host; }

TBridgeStatus GetFTDeviceCount() {
    return Report("GetFTDeviceCount", Backend().DeviceCount(state.UsbDeviceCount));
}

TBridgeStatus GetFTDeviceSerialNo(std::uint32_t index) {
    std::array<char, 16> buffer{};
    const TBridgeStatus status = Backend().SerialNumberByIndex(index, buffer);
    if (status == BRIDGE_OK) state.UsbDeviceString = TextOf(buffer);
    return Report("GetFTDeviceSerialNo", status);
}

TBridgeStatus GetFTDeviceDescription(std::uint32_t index) {
    std::array<char, 64> buffer{};
    const TBridgeStatus status = Backend().DescriptionByIndex(index, buffer);
    if (status == BRIDGE_OK) state.UsbDeviceString = TextOf(buffer);
    return Report("GetFTDeviceDescription", status);
}

TBridgeStatus Open_USB_Device_By_Serial_Number(const std::string& serial) {
    SetFTSerialBuffer(serial);
    state.UsbUserAreaRead = false;
    return Report("Open_USB_Device_By_Serial_Number",
                  Backend().OpenBySerialNumber(state.UsbSerialBuffer.data(), state.UsbHandle));
}

TBridgeStatus CloseFTDevice() {
    // A programmer selected but never opened (or closed already) has nothing to
    // close: that is no error to show the operator.
    if (state.UsbHandle == 0) return BRIDGE_DEVICE_NOT_OPENED;
    state.UsbUserAreaRead = false;
    const TBridgeStatus status = Report("FT_Close", Backend().Close(state.UsbHandle));
    if (status == BRIDGE_OK) state.UsbHandle = 0;
    return status;
}

std::uint32_t ReadFTDevice(std::uint32_t count) {
    std::uint32_t done = 0;
    const std::uint32_t n = std::min<std::uint32_t>(count, UsbBufferSize);
    Report("FT_Read", Backend().Read(state.UsbHandle, std::span(state.UsbInBuffer).first(n), done));
    return std::min(done, n);
}

std::uint32_t WriteFTDevice(std::uint32_t count) {
    std::uint32_t done = 0;
    const std::uint32_t n = std::min<std::uint32_t>(count, UsbBufferSize);
    Report("FT_Write",
           Backend().Write(state.UsbHandle, std::span<const std::uint8_t>(state.UsbOutBuffer).first(n), done));
    return std::min(done, n);
}

TBridgeStatus ResetFTDevice() { return Report("FT_ResetDevice", Backend().ResetDevice(state.UsbHandle)); }

TBridgeStatus SetFTBaudRate() {
    return Report("FT_SetBaudRate", Backend().SetBaudRate(state.UsbHandle, state.UsbBaudRate));
}

TBridgeStatus PurgeFTTransmit() { return Report("FT_Purge TX", Backend().PurgeTransmit(state.UsbHandle)); }

TBridgeStatus GetFTQueueStatus() {
    return Report("FT_GetQueueStatus", Backend().QueueStatus(state.UsbHandle, state.UsbQueueCount));
}

TBridgeStatus ResetFTPort() { return Report("FT_ResetPort", Backend().ResetPort(state.UsbHandle)); }

bool PollFTQueue() {
    const TBridgeStatus status = GetFTQueueStatus();
    if (status == BRIDGE_OK) return true;
    state.UsbQueueCount = 0;
    return status != BRIDGE_INVALID_HANDLE && status != BRIDGE_DEVICE_NOT_FOUND &&
           status != BRIDGE_DEVICE_NOT_OPENED && status != BRIDGE_IO_ERROR;
}

void WaitForFTQueue(std::int64_t limit, const std::function<bool(std::uint32_t)>& enough,
                    const std::function<void()>& timedOut, TProgrammerHost* host) {
    const std::int64_t start = Clock().NowMicroseconds();
    for (;;) {
        if (host) host->ProcessMessages();
        // A device that is gone will never answer: the wait ends as its time-out would.
        const bool reachable = PollFTQueue();
        if (enough(state.UsbQueueCount)) return;
        // The text the window's own progress check raises, so that both report alike.
        if (host && host->AbortRequested()) throw EAbortOp("Operation Aborted");
        if (!reachable || Clock().NowMicroseconds() - start > limit) {
            timedOut();
            return;
        }
    }
}

TBridgeStatus ReadFTUserArea() {
    if (state.UsbUserAreaRead) return BRIDGE_OK;
    std::uint32_t done = 0;
    const TBridgeStatus status = Backend().ReadUserArea(state.UsbHandle, state.UsbUserArea, done);
    state.UsbUserAreaRead = status == BRIDGE_OK;
    return Report("FT_EE_UARead ", status);
}

TBridgeStatus SetFTLatencyTimer(std::uint8_t milliseconds) {
    return Report("FT_SetLatencyTimer ", Backend().SetLatencyTimer(state.UsbHandle, milliseconds));
}

TBridgeStatus GetFTBitMode(std::uint8_t& pins) {
    return Report("FT_GetBitMode ", Backend().GetBitMode(state.UsbHandle, pins));
}

TBridgeStatus SetFTBitMode(std::uint8_t mask, std::uint8_t mode) {
    return Report("FT_SetBitMode ", Backend().SetBitMode(state.UsbHandle, mask, mode));
}

TBridgeStatus SetFTUSBParameters(std::uint32_t inSize, std::uint32_t outSize) {
    return Report("FT_SetUSBParameters ", Backend().SetUsbParameters(state.UsbHandle, inSize, outSize));
}

void DrainFTReceive() {
    // Bounded: a bridge that keeps reporting bytes it cannot deliver must not hang us.
    for (int pass = 0; pass < 16; ++pass) {
        if (GetFTQueueStatus() != BRIDGE_OK || state.UsbQueueCount == 0) return;
        if (ReadFTDevice(state.UsbQueueCount) == 0) return;
    }
}

void SetFTSerialBuffer(const std::string& serial) {
    state.UsbSerialBuffer[0] = 0;
    const std::size_t n = std::min<std::size_t>(serial.size(), UsbSerialBufferSize - 1);
    std::memcpy(state.UsbSerialBuffer.data(), serial.data(), n);
    state.UsbSerialBuffer[n] = 0;
}

std::string FTErrorText(const std::string& label, TBridgeStatus status) {
    static const char* const texts[] = {
        "",
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
    };
    if (status == BRIDGE_OK) return {};
    if (status >= std::size(texts)) return label + " - Other error ...";
    return label + texts[status];
}

void ReportFTError(const std::string& label, TBridgeStatus status) {
    if (!state.UsbReportErrors || status == BRIDGE_OK) return;
    TProgrammerHost& host = state.Host ? *state.Host : WindowlessHost();
    host.ShowMessage(TMessageIcon::Error, FTErrorText(label, status));
}

}  // namespace telvari
