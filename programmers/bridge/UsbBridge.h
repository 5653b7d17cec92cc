#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "programmers/bridge/BridgeBackend.h"

namespace telvari {

class TProgrammerHost;

inline constexpr std::size_t UsbBufferSize = 65536;
inline constexpr std::size_t UsbSerialBufferSize = 50;
inline constexpr std::size_t UsbUserAreaSize = 64;

// The bridge layer's state: one open bridge device for the whole process.
struct TUsbBridgeState {
    TBridgeHandle UsbHandle = 0;
    // Received bytes from index 0 after ReadFTDevice.
    std::array<std::uint8_t, UsbBufferSize> UsbInBuffer{};
    // Callers build what WriteFTDevice sends from index 0.
    std::array<std::uint8_t, UsbBufferSize> UsbOutBuffer{};
    std::uint32_t UsbQueueCount = 0;
    std::uint32_t UsbDeviceCount = 0;
    // Serial number or description from the last successful by-index query.
    std::string UsbDeviceString;
    std::uint32_t UsbBaudRate = 0;
    std::array<std::uint8_t, UsbUserAreaSize> UsbUserArea{};
    // UsbUserArea holds what the device open now keeps there. The area is fixed
    // while a device stays open, and reading it takes a control transfer for
    // every word of the EEPROM, so it is read once per open.
    bool UsbUserAreaRead = false;
    // Zero-terminated serial number handed to the open.
    std::array<char, UsbSerialBufferSize> UsbSerialBuffer{};
    // Error boxes appear only until the first programmer open clears this.
    bool UsbReportErrors = true;

    // The library in use: the libftdi1 backend unless another was installed.
    TBridgeBackend* Backend = nullptr;
    // Where the error box goes.
    TProgrammerHost* Host = nullptr;
};

TUsbBridgeState& UsbBridge();
// Back to the start of the program: libftdi1, no handle, empty buffers.
void ResetUsbBridge();
// nullptr restores the libftdi1 backend.
void SetBridgeBackend(TBridgeBackend* backend);
// nullptr restores the windowless host.
void SetBridgeHost(TProgrammerHost* host);

TBridgeStatus GetFTDeviceCount();
TBridgeStatus GetFTDeviceSerialNo(std::uint32_t index);
TBridgeStatus GetFTDeviceDescription(std::uint32_t index);
TBridgeStatus Open_USB_Device_By_Serial_Number(const std::string& serial);
TBridgeStatus CloseFTDevice();
// The number of bytes read into UsbInBuffer; count is kept to the buffer's size.
std::uint32_t ReadFTDevice(std::uint32_t count);
// The number of bytes of UsbOutBuffer written; count is kept to the buffer's size.
std::uint32_t WriteFTDevice(std::uint32_t count);
TBridgeStatus ResetFTDevice();
TBridgeStatus SetFTBaudRate();
TBridgeStatus PurgeFTTransmit();
TBridgeStatus GetFTQueueStatus();
// GetFTQueueStatus for a wait loop: a failing call leaves UsbQueueCount at 0.
// False when the call failed because the device is gone (unplugged, or its
// handle no longer valid), so that the wait can end at once.
bool PollFTQueue();
// The wait of every driver for received bytes: polls the queue until `enough`
// accepts UsbQueueCount. Once `limit` microseconds have passed on the program
// clock without that, or at once when the device is gone, it calls `timedOut`,
// which raises the driver's time-out; should it return, the wait ends there.
// With a host, pending window events run at the start of every turn, and an
// abort the operator asked for ends the wait with EAbortOp unless the bytes
// have come; the programmer then needs a Reset, as after any abort.
void WaitForFTQueue(std::int64_t limit, const std::function<bool(std::uint32_t)>& enough,
                    const std::function<void()>& timedOut, TProgrammerHost* host);
TBridgeStatus ResetFTPort();
// Reads the user area only when this open has not read it yet.
TBridgeStatus ReadFTUserArea();
TBridgeStatus SetFTLatencyTimer(std::uint8_t milliseconds);
TBridgeStatus GetFTBitMode(std::uint8_t& pins);
TBridgeStatus SetFTBitMode(std::uint8_t mask, std::uint8_t mode);
TBridgeStatus SetFTUSBParameters(std::uint32_t inSize, std::uint32_t outSize);

// Reads and drops everything the bridge has received, so that a command after a
// time-out or an error reply does not meet the rest of the failed one.
void DrainFTReceive();

void SetFTSerialBuffer(const std::string& serial);
// The error box text for a failing call, empty for status 0.
std::string FTErrorText(const std::string& label, TBridgeStatus status);
// Shows the error box while UsbReportErrors is set; never raises.
void ReportFTError(const std::string& label, TBridgeStatus status);

}  // namespace telvari
