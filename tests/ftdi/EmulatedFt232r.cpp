#include "ftdi/EmulatedFt232r.h"

#include <libusb.h>

#include <algorithm>
#include <cmath>

namespace telvari::test {

namespace {

constexpr std::uint16_t FtdiVendor = 0x0403;
constexpr std::uint16_t Ft232rProduct = 0x6001;
constexpr std::uint16_t Ft232rBcdDevice = 0x0600;
constexpr std::size_t PacketSize = 64;
constexpr std::uint32_t BaseClockHz = 3000000;
// FT232R: the string descriptors start after the configuration words; the
// checksum is the last word.
constexpr std::size_t StringsStart = 0x18;
constexpr std::size_t ChecksumAt = 0x7E;

// Puts a USB string descriptor at `at`; its pointer and length go to `slot`.
std::size_t PutString(std::array<std::uint8_t, 128>& eeprom, std::size_t slot, std::size_t at,
                      const std::string& text) {
    const std::size_t length = 2 + 2 * text.size();
    eeprom[slot] = static_cast<std::uint8_t>(0x80 | at);
    eeprom[slot + 1] = static_cast<std::uint8_t>(length);
    eeprom[at] = static_cast<std::uint8_t>(length);
    eeprom[at + 1] = LIBUSB_DT_STRING;
    for (std::size_t i = 0; i < text.size(); ++i) eeprom[at + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
    return at + length;
}

// The EEPROM checksum of FTDI's application notes: from 0xAAAA, each word
// XORed in and the sum rotated left by one.
std::uint16_t Checksum(const std::array<std::uint8_t, 128>& eeprom) {
    std::uint16_t sum = 0xAAAA;
    for (std::size_t at = 0; at < ChecksumAt; at += 2) {
        sum ^= static_cast<std::uint16_t>(eeprom[at] | eeprom[at + 1] << 8);
        sum = static_cast<std::uint16_t>(sum << 1 | sum >> 15);
    }
    return sum;
}

}  // namespace

TEmulatedFt232r::TEmulatedFt232r(std::string description, std::string serial,
                                 const std::vector<std::uint8_t>& userArea)
    : description_(std::move(description)), serial_(std::move(serial)) {
    // Word 0 of an FT232R: bit 14 set for its 64-byte bulk endpoints.
    Eeprom[0x01] = 0x40;
    Eeprom[0x02] = FtdiVendor & 0xFF;
    Eeprom[0x03] = FtdiVendor >> 8;
    Eeprom[0x04] = Ft232rProduct & 0xFF;
    Eeprom[0x05] = Ft232rProduct >> 8;
    Eeprom[0x06] = Ft232rBcdDevice & 0xFF;
    Eeprom[0x07] = Ft232rBcdDevice >> 8;
    Eeprom[0x08] = 0x80;
    Eeprom[0x09] = 45;
    Eeprom[0x0C] = 0x00;
    Eeprom[0x0D] = 0x02;
    std::size_t at = PutString(Eeprom, 0x0E, StringsStart, "FTDI");
    at = PutString(Eeprom, 0x10, at, description_);
    at = PutString(Eeprom, 0x12, at, serial_);
    const std::size_t room = ChecksumAt - at;
    std::copy_n(userArea.begin(), std::min(userArea.size(), room), Eeprom.begin() + static_cast<std::ptrdiff_t>(at));
    const std::uint16_t sum = Checksum(Eeprom);
    Eeprom[ChecksumAt] = sum & 0xFF;
    Eeprom[ChecksumAt + 1] = sum >> 8;
}

usbstandin::TUsbIdentity TEmulatedFt232r::Identity() const {
    return {FtdiVendor, Ft232rProduct, Ft232rBcdDevice, "FTDI", description_, serial_, PacketSize};
}

std::uint32_t TEmulatedFt232r::BaudFromDivisor(std::uint32_t encoded) {
    static constexpr int Eighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    const std::uint32_t n = encoded & 0x3FFF;
    const int k = Eighths[(encoded >> 14) & 7];
    // Divisors 0 and 1 stand for 3 and 2 MBd.
    if (n == 0 && k == 0) return BaseClockHz;
    if (n == 1 && k == 0) return 2000000;
    return static_cast<std::uint32_t>(std::lround(BaseClockHz * 8.0 / (8.0 * n + k)));
}

int TEmulatedFt232r::Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                             std::uint16_t index, std::span<std::uint8_t> data) {
    if ((requestType & LIBUSB_REQUEST_TYPE_VENDOR) == 0) return LIBUSB_ERROR_PIPE;
    Requests.push_back({request, value, index});
    switch (request) {
        case RequestReset:
            if (value == ResetSio) Chip.Restart();
            if (value == PurgeToHost) Chip.Received.clear();
            return 0;
        case RequestSetBaudRate:
            if (RefusedDivisor == (value | (index & 1u) << 16)) return LIBUSB_ERROR_PIPE;
            BaudDivisor = value | (index & 1u) << 16;
            Chip.BaudRate = BaudFromDivisor(BaudDivisor);
            return 0;
        case RequestSetLatency:
            LatencyMs = value & 0xFF;
            return 0;
        case RequestSetBitMode: {
            // The FT232R knows the asynchronous and synchronous bit-bang modes
            // and CBUS bit-bang; the simulated programmer only the first.
            const auto mode = static_cast<std::uint8_t>(value >> 8);
            if (mode > 1) return LIBUSB_ERROR_PIPE;
            Chip.SetBitMode(static_cast<std::uint8_t>(value), mode);
            return 0;
        }
        case RequestReadPins:
            if (data.empty()) return LIBUSB_ERROR_OVERFLOW;
            data[0] = Chip.ReadPins();
            return 1;
        case RequestReadEeprom: {
            if (data.size() < 2) return LIBUSB_ERROR_OVERFLOW;
            // The 128-byte EEPROM repeats above its size.
            const std::size_t at = (2u * index) % Eeprom.size();
            data[0] = Eeprom[at];
            data[1] = Eeprom[at + 1];
            return 2;
        }
        default:
            // Modem and flow control, data format: taken and of no effect here.
            return static_cast<int>(data.size());
    }
}

int TEmulatedFt232r::BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data) {
    if (endpoint != 0x02) return LIBUSB_ERROR_PIPE;
    Chip.Write(data);
    if (AfterBulkOut) AfterBulkOut();
    return static_cast<int>(data.size());
}

int TEmulatedFt232r::BulkIn(std::uint8_t endpoint, std::span<std::uint8_t> room) {
    if (endpoint != 0x81) return LIBUSB_ERROR_PIPE;
    // Packets of 64 bytes, each led by the modem status; a packet shorter than
    // 64 ends the transfer, so one that comes out full is followed by a bare status.
    std::vector<std::uint8_t> transfer;
    for (;;) {
        if (transfer.size() + ModemStatus.size() > room.size()) break;
        transfer.insert(transfer.end(), ModemStatus.begin(), ModemStatus.end());
        const std::size_t n =
            std::min({PacketSize - ModemStatus.size(), Chip.Received.size(), room.size() - transfer.size()});
        transfer.insert(transfer.end(), Chip.Received.begin(), Chip.Received.begin() + static_cast<std::ptrdiff_t>(n));
        Chip.Received.erase(Chip.Received.begin(), Chip.Received.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < PacketSize - ModemStatus.size()) break;
    }
    std::copy(transfer.begin(), transfer.end(), room.begin());
    return static_cast<int>(transfer.size());
}

void TEmulatedFt232r::PortReset() { Chip.PortReset(); }

int TEmulatedFt232r::EepromReads() const {
    return static_cast<int>(std::count_if(Requests.begin(), Requests.end(),
                                          [](const TControlRequest& r) { return r.Request == RequestReadEeprom; }));
}

}  // namespace telvari::test
