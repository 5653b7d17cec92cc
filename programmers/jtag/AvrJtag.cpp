#include "programmers/jtag/AvrJtag.h"

#include <array>
#include <memory>

#include "core/Exceptions.h"

namespace telvari {

namespace {

// The filler shifted through the IDCODE register while it is read: "0101".
constexpr std::array<std::uint8_t, 4> IdcodeFiller{'0', '1', '0', '1'};
constexpr std::uint16_t IdcodeBits = 32;
constexpr int FusePollLimit = 10;
// The erase and lock polls have no limit of their own; a target that never
// reports done would hold the operation for ever.
constexpr int CompletionPollLimit = 1000;
constexpr std::uint16_t EepromReadBlock = 64;
constexpr std::uint16_t EepromWriteBlock = 4;
// Lock bits 7 and 6 are unused and always written as 1.
constexpr std::uint8_t LockUnusedBits = 0xC0;

std::unique_ptr<TAVRJTAG> avrJtag;

std::array<std::uint8_t, 2> CommandBytes(std::uint16_t command) {
    return {static_cast<std::uint8_t>(command >> 8), static_cast<std::uint8_t>(command)};
}

std::string Binary(std::uint8_t value) {
    std::string text;
    for (int bit = 7; bit >= 0; --bit) text.push_back((value >> bit) & 1 ? '1' : '0');
    return text;
}

// Word address of a Flash page as the block commands take it.
std::uint32_t PageWordAddress(std::uint32_t page, std::uint16_t pageSize) {
    switch (pageSize) {
        case 128: return page * 64;
        case 256: return page * 128;
        default: return page;
    }
}

}  // namespace

TAVRJTAG& AVRJTAG() {
    if (!avrJtag) ResetAVRJTAG();
    return *avrJtag;
}

void ResetAVRJTAG() { avrJtag = std::make_unique<TAVRJTAG>(); }

std::string TAVRJTAG::ReadIDCode() {
    ResetTAP();
    GotoRunTestIdle();
    ShiftIR(JtagIdcode);
    std::vector<std::uint8_t> bytes;
    ShiftDRRead(IdcodeFiller, IdcodeBits, bytes);
    bytes.resize(4);
    return Binary(bytes[3]) + Binary(bytes[2]) + Binary(bytes[1]) + Binary(bytes[0]);
}

void TAVRJTAG::EnterProgMode() {
    Send({'0'});
    CheckReply();
    ResetTAP();
    GotoRunTestIdle();
    ReadIDCode();
    ShiftIR(JtagAvrReset);
    ShiftDR(std::array<std::uint8_t, 1>{1}, 1);
    ShiftIR(JtagProgEnable);
    ShiftDR(CommandBytes(ProgEnableSignature), 16);
}

void TAVRJTAG::LeaveProgMode() {
    ShiftIR(JtagProgCommands);
    Commands({0x2300, 0x3300});
    ShiftIR(JtagProgEnable);
    ShiftDR(CommandBytes(0), 16);
    ShiftIR(JtagAvrReset);
    ShiftDR(std::array<std::uint8_t, 1>{0}, 1);
    ResetTAP();
    Send({'9'});
    CheckReply();
}

void TAVRJTAG::Command(std::uint16_t command) { ShiftDR(CommandBytes(command), ProgCommandBits); }

void TAVRJTAG::Commands(std::initializer_list<std::uint16_t> commands) {
    for (std::uint16_t command : commands) Command(command);
}

std::vector<std::uint8_t> TAVRJTAG::Read(std::uint16_t command) {
    std::vector<std::uint8_t> result;
    ShiftDRRead(CommandBytes(command), ProgCommandBits, result);
    result.resize(2);
    return result;
}

bool TAVRJTAG::Poll(std::uint16_t command, int limit) {
    for (int reads = 0; reads < limit; ++reads)
        if ((Read(command)[1] & PollDoneBit) != 0) return true;
    return false;
}

void TAVRJTAG::PollUntilDone(std::uint16_t command) {
    if (!Poll(command, CompletionPollLimit))
        throw EISPException("Target did not finish programming - check power and leads", HardwareName, "");
}

void TAVRJTAG::FusePoll(std::uint16_t command) {
    if (!Poll(command, FusePollLimit)) throw EISPException("Fuse Write Failed - not in Programming Mode", "", "");
}

void TAVRJTAG::ChipErase() {
    ShiftIR(JtagProgCommands);
    Commands({0x2380, 0x3180, 0x3380, 0x3380});
    PollUntilDone(0x3380);
}

std::uint8_t TAVRJTAG::ReadSignatureByte(std::uint8_t index) {
    ShiftIR(JtagProgCommands);
    Commands({0x2308, static_cast<std::uint16_t>(0x0300 | index), 0x3200});
    return Read(0x3300)[0];
}

std::uint8_t TAVRJTAG::ReadCalibrationByte(std::uint8_t index) {
    ShiftIR(JtagProgCommands);
    Commands({0x2308, static_cast<std::uint16_t>(0x0300 | index), 0x3600});
    return Read(0x3700)[0];
}

std::uint8_t TAVRJTAG::ReadExtendedFuse() {
    ShiftIR(JtagProgCommands);
    Commands({0x2304, 0x3A00});
    return Read(0x3B00)[0];
}

std::uint8_t TAVRJTAG::ReadHighFuse() {
    ShiftIR(JtagProgCommands);
    Commands({0x2304, 0x3E00});
    return Read(0x3F00)[0];
}

std::uint8_t TAVRJTAG::ReadLowFuse() {
    ShiftIR(JtagProgCommands);
    Commands({0x2304, 0x3200});
    return Read(0x3300)[0];
}

std::uint8_t TAVRJTAG::ReadLockBits() {
    ShiftIR(JtagProgCommands);
    Commands({0x2304, 0x3600});
    return Read(0x3700)[0];
}

void TAVRJTAG::WriteExtendedFuse(std::uint8_t value) {
    ShiftIR(JtagProgCommands);
    Commands({0x2340, static_cast<std::uint16_t>(0x1300 | value), 0x3B00, 0x3900, 0x3B00, 0x3B00});
    FusePoll(0x3700);
}

void TAVRJTAG::WriteHighFuse(std::uint8_t value) {
    ShiftIR(JtagProgCommands);
    Commands({0x2340, static_cast<std::uint16_t>(0x1300 | value), 0x3700, 0x3500, 0x3700, 0x3700});
    FusePoll(0x3700);
}

void TAVRJTAG::WriteLowFuse(std::uint8_t value) {
    ShiftIR(JtagProgCommands);
    Commands({0x2340, static_cast<std::uint16_t>(0x1300 | value), 0x3300, 0x3100, 0x3300, 0x3300});
    FusePoll(0x3300);
}

void TAVRJTAG::WriteLockBits(std::uint8_t value) {
    ShiftIR(JtagProgCommands);
    Commands({0x2320, static_cast<std::uint16_t>(0x1300 | value | LockUnusedBits), 0x3300, 0x3100, 0x3300, 0x3300});
    PollUntilDone(0x3300);
}

void TAVRJTAG::EnterFlashWrite() {
    ShiftIR(JtagProgCommands);
    Command(0x2310);
}

void TAVRJTAG::EnterFlashRead() {
    ShiftIR(JtagProgCommands);
    Command(0x2302);
}

void TAVRJTAG::EnterEEPROMWrite() {
    ShiftIR(JtagProgCommands);
    Command(0x2311);
}

void TAVRJTAG::EnterEEPROMRead() {
    ShiftIR(JtagProgCommands);
    Command(0x2303);
}

void TAVRJTAG::PageCommand(std::uint8_t letter, std::uint32_t page, std::uint16_t pageSize, std::uint16_t count) {
    const std::uint32_t address = PageWordAddress(page, pageSize);
    Send({letter, static_cast<std::uint8_t>(page >> 9), static_cast<std::uint8_t>(address >> 8),
          static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
}

void TAVRJTAG::ReadFlashPage(std::uint32_t page, std::uint16_t count, std::vector<std::uint8_t>& data, bool exact) {
    const auto pageSize = static_cast<std::uint16_t>(count - 1);
    const std::uint16_t asked = exact ? pageSize : count;
    PageCommand('6', page, pageSize, asked);
    data.clear();
    for (std::uint16_t i = 0; i < asked; ++i) data.push_back(ReadByte());
    CheckReply();
    if (!exact) data.erase(data.begin());
}

void TAVRJTAG::WriteFlashPage(std::uint32_t page, std::uint16_t pageSize, std::span<const std::uint8_t> data) {
    PageCommand('7', page, pageSize, pageSize);
    for (std::uint16_t i = 0; i < pageSize; ++i) WriteByte(i < data.size() ? data[i] : std::uint8_t{0xFF});
    CheckReply();
}

void TAVRJTAG::ReadEEPROMPage(std::uint16_t address, std::vector<std::uint8_t>& data) {
    Send({'5', static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)});
    data.clear();
    for (std::uint16_t i = 0; i < EepromReadBlock; ++i) data.push_back(ReadByte());
    CheckReply();
}

void TAVRJTAG::WriteEEPROMPage(std::uint16_t address, std::span<const std::uint8_t> data) {
    Send({'8', static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)});
    for (std::uint16_t i = 0; i < EepromWriteBlock; ++i) WriteByte(i < data.size() ? data[i] : std::uint8_t{0xFF});
    CheckReply();
}

}  // namespace telvari
