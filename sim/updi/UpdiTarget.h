#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace telvari {
struct TDevice;
}

namespace telvari::sim {

// What a UPDI target is made of: its data-space map as the datasheets give it.
struct TUpdiTargetSpec {
    std::string Name;
    std::array<std::uint8_t, 3> Signature{0xFF, 0xFF, 0xFF};
    std::uint32_t SignatureAddress = 0x1100;
    std::uint32_t FlashBase = 0x8000;
    std::uint32_t FlashSize = 0;
    std::uint32_t FlashPageSize = 64;
    std::uint32_t EepromBase = 0x1400;
    std::uint32_t EepromSize = 0;
    std::uint32_t UserRowBase = 0x1300;
    std::uint32_t UserRowSize = 32;
    // 0 where the device has none.
    std::uint32_t BootRowBase = 0;
    std::uint32_t BootRowSize = 0;
    // FUSE0 onwards; on parts without a lock key the lock byte is the eleventh.
    std::uint32_t FuseBase = 0x1280;
    std::uint32_t FuseCount = 11;
    // 0 where the lock is a fuse byte.
    std::uint32_t LockKeyBase = 0;
    std::array<std::uint8_t, 11> FuseDefaults{};
    // Reserved fuse bits that read 1 whatever a write gives them.
    std::array<std::uint8_t, 11> FuseBitsReadingOne{};
    // Page-write modes that erase the page before writing; any other mode only
    // clears bits, as the NVM's plain write does.
    std::vector<std::uint8_t> EraseWriteModes;
};

// The target a UPDI device of the device list makes.
TUpdiTargetSpec UpdiTargetSpecFromDevice(const TDevice& device);

// A UPDI target: Flash, EEPROM, User Row, Boot Row, fuses, lock and signature
// in one data space, and the NVM operations the programmer firmware asks for.
class TUpdiTarget {
public:
    explicit TUpdiTarget(TUpdiTargetSpec spec);
    // The memory map points into the target's own memories.
    TUpdiTarget(const TUpdiTarget&) = delete;
    TUpdiTarget& operator=(const TUpdiTarget&) = delete;

    const TUpdiTargetSpec& Spec() const { return spec_; }

    // The NVM programming session, which the NVMPROG key opens; until then the
    // chip answers no access to its memories.
    void Enter() { session_ = true; }
    void Leave() { session_ = false; }
    bool InProgrammingMode() const { return session_; }
    // The supply went: the chip keeps its memories and forgets its session; its
    // UPDI must be enabled and given the key again.
    void PowerLost() { session_ = false; }

    // The lock byte (or key) as stored now says locked.
    bool Locked() const;
    // Flash and EEPROM back to 0xFF and the lock open; the rows stay.
    void ChipErase();
    // Reads a data-space byte; addresses outside every memory read 0xFF.
    std::uint8_t Read(std::uint32_t address) const;
    // A page write; false when the bytes do not lie inside one memory.
    bool WritePage(std::uint32_t address, std::uint8_t mode, const std::vector<std::uint8_t>& data);
    // Fuse-space write: fuses and lock key take the bytes as they are.
    bool WriteFuses(std::uint32_t address, const std::vector<std::uint8_t>& data);
    // Erases the page (a row: the whole row) that holds address.
    bool ErasePage(std::uint32_t address);
    bool InFlash(std::uint32_t address, std::uint32_t count) const;

    std::vector<std::uint8_t>& Flash() { return flash_; }
    std::vector<std::uint8_t>& Eeprom() { return eeprom_; }
    std::vector<std::uint8_t>& UserRow() { return userRow_; }
    std::vector<std::uint8_t>& BootRow() { return bootRow_; }
    // FUSE0 onwards, as many as the device has.
    std::vector<std::uint8_t>& Fuses() { return fuses_; }
    // The four bytes of the lock key; empty where the lock is a fuse byte.
    std::vector<std::uint8_t>& LockKey() { return lockKey_; }
    // Locks the device the way the operator's fuse write would.
    void Lock();
    // Fault setting: a part that answers every fuse-space write of the byte at
    // that address and keeps the byte as it was, as a worn cell leaves it.
    void LoseWrites(std::uint32_t address) { lostWrites_.push_back(address); }

private:
    struct TRegion {
        // Memories take page writes, the fuse space fuse writes, the signature nothing.
        enum TKind { Memory, Fuse, Fixed } Kind;
        std::uint32_t Base;
        // None for the signature.
        std::vector<std::uint8_t>* Bytes;
        // The unit a page erase clears; 0 where none can be erased.
        std::uint32_t PageSize;
    };
    // The memory holding count bytes from address, or none.
    const TRegion* RegionOf(std::uint32_t address, std::uint32_t count) const;
    std::vector<TRegion> Regions();

    TUpdiTargetSpec spec_;
    std::vector<std::uint8_t> flash_, eeprom_, userRow_, bootRow_, fuses_, lockKey_;
    std::array<std::uint8_t, 3> signature_{};
    std::vector<TRegion> regions_;
    std::vector<std::uint32_t> lostWrites_;
    bool session_ = false;
};

}  // namespace telvari::sim
