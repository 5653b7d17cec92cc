#include "programmers/jtag/AvrJtag.h"

namespace telvari {

namespace {

constexpr std::uint8_t TmsCommand = 'W';
constexpr std::uint8_t ShiftIRCommand = '3';
constexpr std::uint8_t ShiftDRCommand = '4';
constexpr std::uint8_t ReadDRCommand = '2';

std::uint16_t BytesFor(std::uint16_t bits) { return static_cast<std::uint16_t>((bits + 7) / 8); }

}  // namespace

void TJTAG::SendTMS(std::uint8_t count, std::uint8_t bits) {
    Send({TmsCommand, count, bits});
    CheckReply();
}

void TJTAG::ResetTAP() { SendTMS(8, 0xFF); }

void TJTAG::GotoRunTestIdle() { SendTMS(1, 0); }

void TJTAG::ShiftIR(std::uint8_t instruction) {
    Send({ShiftIRCommand, instruction});
    CheckReply();
}

void TJTAG::ShiftDR(std::span<const std::uint8_t> data, std::uint16_t bits) {
    const std::uint16_t n = BytesFor(bits);
    Send({ShiftDRCommand, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    for (std::uint16_t i = 0; i < n; ++i) WriteByte(i < data.size() ? data[data.size() - 1 - i] : std::uint8_t{0});
    Send({static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
    CheckReply();
}

void TJTAG::ShiftDRRead(std::span<const std::uint8_t> data, std::uint16_t bits, std::vector<std::uint8_t>& result) {
    ShiftDR(data, bits);
    const std::uint16_t n = BytesFor(bits);
    Send({ReadDRCommand, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    result.clear();
    for (std::uint16_t i = 0; i < n; ++i) result.push_back(ReadByte());
    CheckReply();
}

}  // namespace telvari
