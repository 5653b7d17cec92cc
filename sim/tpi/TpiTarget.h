#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace telvari::sim {

// Data-space addresses of the TPI devices' non-volatile memory.
inline constexpr std::uint16_t TpiLockSection = 0x3F00;
inline constexpr std::uint16_t TpiConfigSection = 0x3F40;
inline constexpr std::uint16_t TpiCalibrationSection = 0x3F80;
inline constexpr std::uint16_t TpiDeviceIdSection = 0x3FC0;
inline constexpr std::uint16_t TpiFlashStart = 0x4000;

// Commands of the TPI NVM controller.
inline constexpr std::uint8_t NvmNoOperation = 0x00;
inline constexpr std::uint8_t NvmChipErase = 0x10;
inline constexpr std::uint8_t NvmSectionErase = 0x14;
inline constexpr std::uint8_t NvmWordWrite = 0x1D;

// What a TPI target is made of; built from a device of the device list, or by
// hand in a test.
struct TTpiTargetSpec {
    std::string Name;
    std::array<std::uint8_t, 3> Signature{0xFF, 0xFF, 0xFF};
    std::uint32_t FlashSize = 0;
    std::uint8_t Calibration = 0x9A;
    std::uint8_t Configuration = 0xFF;
    std::uint8_t LockBits = 0xFF;
    // The bits of each byte a write reaches; the others read as 1.
    std::uint8_t ConfigurationKept = 0xFF;
    std::uint8_t LockBitsKept = 0xFF;
    // Words the NVM controller writes to the Flash sections at once.
    std::uint32_t WordsPerWrite = 1;
};

// A target on the TPI pins: programming mode entered through RESET (or 12 V on
// it while RESET serves as an I/O pin), and the data space reached by loads and
// stores, with the NVM controller behind the non-volatile sections. It knows
// nothing of any programmer's command set.
class TTpiTarget {
public:
    explicit TTpiTarget(TTpiTargetSpec spec);

    const TTpiTargetSpec& Spec() const { return spec_; }

    // Whether the target answers the entry; a target whose RESET pin is an I/O
    // pin (configuration bit 0 programmed) only answers with 12 V on it.
    bool Enter(bool highVoltage);
    void Leave() { session_ = false; }
    bool InProgrammingMode() const { return session_; }
    // The supply went: the chip keeps its memories, forgets the rest and answers
    // again only after the TPI is enabled and given the NVM program enable key.
    void PowerLost();
    // Lock bits 1 and 0 (NVLB) not both unprogrammed.
    bool Locked() const { return (lock_ & 0x03) != 0x03; }

    std::uint8_t Load(std::uint16_t address) const;
    // A store to the NVM runs the controller's current command: the word write
    // latches each byte into the write buffer and writes the buffer's aligned
    // group of words when the high byte of its last word arrives (the lock bits
    // a word at a time); the erases take any address of the section they erase.
    void Store(std::uint16_t address, std::uint8_t value);
    void SetNvmCommand(std::uint8_t command) { nvmCommand_ = command; }

    // Fault settings: no target on the pins; a part that takes every write and
    // section erase of the configuration or lock byte at that address and keeps
    // the byte as it was, as a worn cell leaves it.
    void SetAbsent(bool absent) { absent_ = absent; }
    void LoseWrites(std::uint16_t address) { lostWrites_.push_back(address); }

    std::vector<std::uint8_t>& Flash() { return flash_; }
    std::uint8_t& Configuration() { return config_; }
    std::uint8_t& LockByte() { return lock_; }
    // Programming and verification disabled, as an operator would leave a shipped part.
    void Lock() { lock_ = 0xFC; }

private:
    bool InFlash(std::uint16_t address) const;
    bool Lost(std::uint16_t address) const;
    void WriteWord(std::uint16_t address, std::uint8_t low, std::uint8_t high);
    void EraseSection(std::uint16_t address);

    TTpiTargetSpec spec_;
    std::vector<std::uint8_t> flash_;
    std::uint8_t config_;
    std::uint8_t lock_;
    std::uint8_t nvmCommand_ = NvmNoOperation;
    std::vector<std::uint8_t> writeBuffer_;
    bool session_ = false;
    bool absent_ = false;
    std::vector<std::uint16_t> lostWrites_;
};

}  // namespace telvari::sim
