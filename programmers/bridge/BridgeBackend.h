#pragma once

#include <cstdint>
#include <span>

namespace telvari {

// Result of a bridge call. The numbers are those the status texts of the bridge
// layer are keyed by; a backend maps its own errors onto them.
using TBridgeStatus = std::uint32_t;

enum : TBridgeStatus {
    BRIDGE_OK = 0,
    BRIDGE_INVALID_HANDLE = 1,
    BRIDGE_DEVICE_NOT_FOUND = 2,
    BRIDGE_DEVICE_NOT_OPENED = 3,
    BRIDGE_IO_ERROR = 4,
    BRIDGE_INSUFFICIENT_RESOURCES = 5,
    BRIDGE_INVALID_PARAMETER = 6,
    BRIDGE_INVALID_BAUD_RATE = 7,
    BRIDGE_NOT_OPENED_FOR_ERASE = 8,
    BRIDGE_NOT_OPENED_FOR_WRITE = 9,
    BRIDGE_FAILED_TO_WRITE = 10,
    BRIDGE_EEPROM_READ_FAILED = 11,
    BRIDGE_EEPROM_WRITE_FAILED = 12,
    BRIDGE_EEPROM_ERASE_FAILED = 13,
    BRIDGE_EEPROM_NOT_PRESENT = 14,
    BRIDGE_EEPROM_NOT_PROGRAMMED = 15,
    BRIDGE_INVALID_ARGS = 16,
    BRIDGE_NOT_SUPPORTED = 17,
    BRIDGE_OTHER_ERROR = 18,
    // The device is there, but this user may not open it (no udev rule).
    BRIDGE_ACCESS_DENIED = 19,
};

// Names one open bridge device; 0 is never a valid handle.
using TBridgeHandle = std::uintptr_t;

// Bit modes of SetBitMode.
enum : std::uint8_t {
    BRIDGE_MODE_RESET = 0x00,
    BRIDGE_MODE_ASYNC_BITBANG = 0x01,
};

// The USB bridge library as the bridge layer needs it: enumeration, open by
// serial number and the byte and configuration calls on one open device.
// Calls on a handle that is not open answer BRIDGE_INVALID_HANDLE. A call that
// fails because the device has left the bus answers BRIDGE_DEVICE_NOT_FOUND,
// whatever the call; Close lets such a handle go and answers BRIDGE_OK. The
// handle stays dead when the device comes back: a device plugged in again is a
// new one. A device this user may not open answers BRIDGE_ACCESS_DENIED where
// it would have to be opened: its strings and its open by serial number.
class TBridgeBackend {
public:
    virtual ~TBridgeBackend() = default;

    virtual TBridgeStatus DeviceCount(std::uint32_t& count) = 0;
    // Fill the buffer with the text, zero-terminated when it fits; a text as long
    // as the buffer is delivered without the zero.
    virtual TBridgeStatus SerialNumberByIndex(std::uint32_t index, std::span<char> buffer) = 0;
    virtual TBridgeStatus DescriptionByIndex(std::uint32_t index, std::span<char> buffer) = 0;
    // serial is zero-terminated.
    virtual TBridgeStatus OpenBySerialNumber(const char* serial, TBridgeHandle& handle) = 0;
    virtual TBridgeStatus Close(TBridgeHandle handle) = 0;

    // Takes at most dest.size() bytes from the receive queue; done says how many.
    virtual TBridgeStatus Read(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) = 0;
    virtual TBridgeStatus Write(TBridgeHandle handle, std::span<const std::uint8_t> data, std::uint32_t& done) = 0;
    // Bytes received and not yet read.
    virtual TBridgeStatus QueueStatus(TBridgeHandle handle, std::uint32_t& count) = 0;
    virtual TBridgeStatus PurgeTransmit(TBridgeHandle handle) = 0;
    virtual TBridgeStatus ResetDevice(TBridgeHandle handle) = 0;
    virtual TBridgeStatus ResetPort(TBridgeHandle handle) = 0;

    virtual TBridgeStatus SetBaudRate(TBridgeHandle handle, std::uint32_t baud) = 0;
    virtual TBridgeStatus SetLatencyTimer(TBridgeHandle handle, std::uint8_t milliseconds) = 0;
    virtual TBridgeStatus SetUsbParameters(TBridgeHandle handle, std::uint32_t inSize, std::uint32_t outSize) = 0;
    // mask: pins driven as outputs (bit set) in the bit-bang modes.
    virtual TBridgeStatus SetBitMode(TBridgeHandle handle, std::uint8_t mask, std::uint8_t mode) = 0;
    // The present level of the data pins.
    virtual TBridgeStatus GetBitMode(TBridgeHandle handle, std::uint8_t& pins) = 0;
    // The user area of the bridge's configuration EEPROM.
    virtual TBridgeStatus ReadUserArea(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) = 0;
};

}  // namespace telvari
