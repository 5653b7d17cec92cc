#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace telvari::sim {

// One fuse or lock byte as the target's instruction decoder sees it: the
// 8-hex-digit write and read instruction patterns ("??" the value, "XX" don't
// care), the write bit layout that places each named bit, and how the chip
// keeps and reads the byte.
struct TTargetFuse {
    bool Present = false;
    std::string WriteCommand;
    std::string ReadCommand;
    std::string WriteLayout;
    std::uint8_t Default = 0xFF;
    // The bits a write reaches; every other bit reads as 1.
    std::uint8_t Kept = 0xFF;
    // Eight places, bit 7 first: the digit of the kept bit the read instruction
    // shows there, or 'x' where it shows none of this byte. Empty when every bit
    // reads in its own place.
    std::string ReadOrder;
};

// The fuse and lock bytes of a part, as its instructions name them.
enum class TFuseSlot { Low, High, Ext, Lock };

// What a target is made of; built from a device of the device list, or by hand
// in a test. Delays are in milliseconds.
struct TAvrTargetSpec {
    std::string Name;
    std::array<std::uint8_t, 3> Signature{0xFF, 0xFF, 0xFF};
    std::uint32_t FlashSize = 0;
    std::uint32_t EepromSize = 0;
    // Flash written through a page buffer; otherwise every load instruction writes its byte.
    bool PagedFlash = false;
    std::uint32_t FlashPageSize = 0;
    // EEPROM page buffer present (0 or 1: byte writes only).
    std::uint32_t EepromPageSize = 0;
    // The third byte of the programming-enable instruction comes back as the echo.
    bool EchoesEnable = true;
    // Flash above 128 KB is reached through the load-extended-address instruction.
    bool ExtendedAddress = false;
    std::vector<std::uint8_t> Calibration;
    TTargetFuse LowFuse, HighFuse, ExtFuse, LockBits;
    int EraseDelayMs = 9;
    int FlashDelayMs = 5;
    int EepromDelayMs = 9;
    int FuseWriteMs = 5;
};

// An AVR target on the serial-programming pins: RESET, and a full-duplex byte
// exchange in 4-byte instruction frames. It knows nothing of any programmer's
// command set, so every programmer model drives it the same way.
class TAvrTarget {
public:
    explicit TAvrTarget(TAvrTargetSpec spec);

    const TAvrTargetSpec& Spec() const { return spec_; }

    // RESET held low enables programming; releasing it lets the target run and
    // drops programming mode.
    void SetReset(bool low);
    bool InProgrammingMode() const { return progEnabled_; }
    // The supply went: the chip keeps its memories, fuses and lock, forgets the
    // rest and answers again only after the Programming Enable instruction.
    void PowerLost();

    // Shifts one byte in and returns the byte shifted out at the same time.
    // A clock above the target's limit garbles the whole frame.
    std::uint8_t Transfer(std::uint8_t in, std::uint32_t sckHz);
    // The byte the next Transfer shifts out. It never depends on the byte shifted
    // in at the same time, so a pin-level model can present it bit by bit first.
    std::uint8_t NextOut(std::uint32_t sckHz) const;

    // Fault settings: no target on the pins, a clock limit (0 = none).
    void SetAbsent(bool absent) { absent_ = absent; }
    void SetMaxSckHz(std::uint32_t hz) { maxSckHz_ = hz; }
    // A part that takes every write of that fuse or lock byte through its usual
    // timing and keeps the byte as it was, as a worn cell or a write cut short
    // leaves it.
    void LoseWrites(TFuseSlot slot) { lostWrites_[static_cast<std::size_t>(slot)] = true; }

    // A fuse or lock byte written by any programming interface: the lock bits can
    // only be programmed further, and a lock frozen in place keeps the fuses.
    void WriteFuseByte(TFuseSlot slot, std::uint8_t value);

    std::vector<std::uint8_t>& Flash() { return flash_; }
    std::vector<std::uint8_t>& Eeprom() { return eeprom_; }
    // Fuse and lock bytes as the chip holds them, bit for bit in their write
    // layout; the bits it does not keep are 1.
    std::uint8_t& LowFuse() { return fuses_[0]; }
    std::uint8_t& HighFuse() { return fuses_[1]; }
    std::uint8_t& ExtFuse() { return fuses_[2]; }
    std::uint8_t& LockByte() { return fuses_[3]; }
    // Lock bits 1 and 2 programmed (the strongest mode), as an operator would leave a shipped part.
    void Lock();

private:
    void Decode();
    // What the frame position shifts out when the clock is within limits.
    std::uint8_t FrameOut() const;
    bool TooFast(std::uint32_t sckHz) const;
    void Execute();
    bool Busy() const;
    void StartBusy(int ms);
    bool WritesLocked() const;
    bool ReadsLocked() const;
    std::uint32_t FlashByteAddress(std::uint8_t high, std::uint8_t low, bool highByte) const;
    const TTargetFuse& FuseSpec(int slot) const;
    bool MatchWrite(int slot, std::uint8_t& value) const;
    bool MatchRead(int slot) const;
    bool LockBitProgrammed(char letter) const;

    TAvrTargetSpec spec_;
    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> eeprom_;
    std::vector<std::uint8_t> pageBuffer_;
    std::vector<std::uint8_t> eepromBuffer_;
    std::vector<bool> eepromLoaded_;
    std::array<std::uint8_t, 4> fuses_{};
    std::array<std::uint8_t, 4> frame_{};
    int index_ = 0;
    bool garbled_ = false;
    std::uint8_t dataOut_ = 0xFF;
    bool resetLow_ = false;
    bool progEnabled_ = false;
    std::uint8_t extendedAddress_ = 0;
    std::int64_t busyUntil_ = 0;
    bool absent_ = false;
    std::uint32_t maxSckHz_ = 0;
    std::array<bool, 4> lostWrites_{};
};

}  // namespace telvari::sim
