#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "programmers/jtag/SmartJTAG.h"

namespace telvari {

// JTAG instructions of the AVR JTAG interface.
inline constexpr std::uint8_t JtagIdcode = 1;
inline constexpr std::uint8_t JtagProgEnable = 4;
inline constexpr std::uint8_t JtagProgCommands = 5;
inline constexpr std::uint8_t JtagAvrReset = 12;
// The value PROG_ENABLE takes to open the programming interface.
inline constexpr std::uint16_t ProgEnableSignature = 0xA370;
// Programming commands are shifted in 15 bits.
inline constexpr std::uint16_t ProgCommandBits = 15;
// A poll reads done once this bit of the second byte received is set.
inline constexpr std::uint8_t PollDoneBit = 0x04;

// The test-access-port primitives, each one firmware command ending with its
// reply check.
class TJTAG : public TSmartJTAG {
public:
    // Count clocks with TMS taken from bits, bit 0 first.
    void SendTMS(std::uint8_t count, std::uint8_t bits);
    // Eight clocks with TMS high: Test-Logic-Reset from any state.
    void ResetTAP();
    void GotoRunTestIdle();
    void ShiftIR(std::uint8_t instruction);
    // data holds the value most significant byte first; the firmware gets it
    // least significant byte first. Missing high bytes go out as 0.
    void ShiftDR(std::span<const std::uint8_t> data, std::uint16_t bits);
    // ShiftDR, then the bytes captured meanwhile, in the order received.
    void ShiftDRRead(std::span<const std::uint8_t> data, std::uint16_t bits, std::vector<std::uint8_t>& result);
};

// The AVR programming sequences, built from the TAP primitives and the
// firmware's block commands. The operations sharing a name with a programmer
// operation are, on this object, the bare sequences.
class TAVRJTAG : public TJTAG {
public:
    // The fields of the last IDCODE read.
    std::uint8_t Version = 0;
    std::uint16_t PartNumber = 0;
    std::uint16_t ManufacturerId = 0;

    // The IDCODE as 32 '0'/'1' characters, bit 31 first.
    std::string ReadIDCode();

    void EnterProgMode() override;
    void LeaveProgMode() override;
    void ChipErase() override;
    std::uint8_t ReadSignatureByte(std::uint8_t index);
    using TJTAG::ReadCalibrationByte;
    std::uint8_t ReadCalibrationByte(std::uint8_t index);
    std::uint8_t ReadExtendedFuse();
    std::uint8_t ReadHighFuse();
    std::uint8_t ReadLowFuse();
    std::uint8_t ReadLockBits() override;
    void WriteExtendedFuse(std::uint8_t value);
    void WriteHighFuse(std::uint8_t value);
    void WriteLowFuse(std::uint8_t value);
    void WriteLockBits(std::uint8_t value) override;
    void EnterFlashWrite();
    void EnterFlashRead();
    void EnterEEPROMWrite();
    void EnterEEPROMRead();
    // count bytes of page; without exact the first byte received is dropped,
    // which the parts without exact page reads send ahead of the page.
    void ReadFlashPage(std::uint32_t page, std::uint16_t count, std::vector<std::uint8_t>& data, bool exact);
    void WriteFlashPage(std::uint32_t page, std::uint16_t pageSize, std::span<const std::uint8_t> data);
    // The 64 EEPROM bytes from address.
    void ReadEEPROMPage(std::uint16_t address, std::vector<std::uint8_t>& data);
    // Four EEPROM bytes from address.
    void WriteEEPROMPage(std::uint16_t address, std::span<const std::uint8_t> data);

private:
    void Commands(std::initializer_list<std::uint16_t> commands);
    void Command(std::uint16_t command);
    // The bytes a programming command shifts out.
    std::vector<std::uint8_t> Read(std::uint16_t command);
    // Reads with command until the done bit shows; at most limit reads when limit > 0.
    bool Poll(std::uint16_t command, int limit);
    // The erase and lock polls: a target that never reports done ends the wait.
    void PollUntilDone(std::uint16_t command);
    void FusePoll(std::uint16_t command);
    void PageCommand(std::uint8_t letter, std::uint32_t page, std::uint16_t pageSize, std::uint16_t count);
};

// The one AVR JTAG object of the process, made by the "MORVEX JTAG" factory.
TAVRJTAG& AVRJTAG();
// Puts a fresh object in place of the old one (the factory; tests).
void ResetAVRJTAG();

}  // namespace telvari
