#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/bridge/BridgeChip.h"
#include "usb/StandInUsb.h"

namespace telvari::test {

// One control request as it reached the chip.
struct TControlRequest {
    std::uint8_t Request = 0;
    std::uint16_t Value = 0;
    std::uint16_t Index = 0;
    bool operator==(const TControlRequest&) const = default;
};

// An FT232R-class USB bridge (VID 0403, PID 6001, bcdDevice 0x0600) as it
// answers on the wire: the FTDI vendor requests, bulk OUT into its serial side
// or its bit-bang pins, bulk IN in packets that each start with the two modem
// status bytes, and a configuration EEPROM with string descriptors, a user
// area and the checksum word. Behind it sits a simulated programmer.
class TEmulatedFt232r final : public usbstandin::TUsbFunction {
public:
    static constexpr std::uint8_t RequestReset = 0x00;
    static constexpr std::uint8_t RequestSetBaudRate = 0x03;
    static constexpr std::uint8_t RequestSetLatency = 0x09;
    static constexpr std::uint8_t RequestSetBitMode = 0x0B;
    static constexpr std::uint8_t RequestReadPins = 0x0C;
    static constexpr std::uint8_t RequestReadEeprom = 0x90;
    static constexpr std::uint16_t ResetSio = 0;
    static constexpr std::uint16_t PurgeToHost = 2;
    static constexpr std::array<std::uint8_t, 2> ModemStatus{0x01, 0x60};

    TEmulatedFt232r(std::string description, std::string serial, const std::vector<std::uint8_t>& userArea = {});

    usbstandin::TUsbIdentity Identity() const override;
    int Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                std::span<std::uint8_t> data) override;
    int BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data) override;
    int BulkIn(std::uint8_t endpoint, std::span<std::uint8_t> room) override;
    void PortReset() override;

    // The baud rate a divisor gives by the datasheet's rule: 3 MHz divided by
    // n + k/8, where the sub-integer k is coded in bits 14 to 16.
    static std::uint32_t BaudFromDivisor(std::uint32_t encoded);

    // The programmer behind the chip.
    sim::TBridgeChip Chip;
    std::array<std::uint8_t, 128> Eeprom{};
    // Every vendor request since the last clear, in order.
    std::vector<TControlRequest> Requests;
    std::uint32_t LatencyMs = 16;
    // The encoded divisor of the last baud-rate request: wValue and bit 0 of wIndex.
    std::uint32_t BaudDivisor = 0;
    // The chip stalls a baud-rate request with this divisor, as it does one it cannot take.
    std::optional<std::uint32_t> RefusedDivisor;
    // Called after each bulk OUT has reached the programmer.
    std::function<void()> AfterBulkOut;

    int EepromReads() const;

private:
    std::string description_;
    std::string serial_;
};

}  // namespace telvari::test
