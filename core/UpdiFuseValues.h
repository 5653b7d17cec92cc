#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace telvari {

struct TDevice;

inline constexpr std::size_t UpdiFuseCount = 11;
// FUSE10 is the lock byte.
inline constexpr std::size_t UpdiLockFuse = 10;
// Both lock-byte values mean unlocked; any other value locks the device.
inline constexpr std::uint8_t UpdiUnlocked = 0xC5;
inline constexpr std::uint8_t UpdiUnlockedAlt = 0x5C;
constexpr bool UpdiLockOpen(std::uint8_t lock) { return lock == UpdiUnlocked || lock == UpdiUnlockedAlt; }

// The lock of the AVR Dx and Ex devices is a 32-bit key, stored low byte first:
// no lock, or read and write locked. Any other key locks the device as well.
using TDxLockKey = std::array<std::uint8_t, 4>;
inline constexpr TDxLockKey DxNoLockKey{0x5C, 0xC5, 0xC5, 0x5C};
inline constexpr TDxLockKey DxLockKey{0xA3, 0x3A, 0x3A, 0xA3};
// The byte of the key that stands for it as the lock byte FUSE10: C5 open, 3A locked.
inline constexpr std::size_t DxKeyLockByte = 1;

// The eleven UPDI fuse bytes FUSE0 to FUSE10, indexed by fuse number.
struct TUpdiFuseValues {
    std::array<std::uint8_t, UpdiFuseCount> Fuse{};

    std::uint8_t& operator[](std::size_t index) { return Fuse[index]; }
    std::uint8_t operator[](std::size_t index) const { return Fuse[index]; }
    bool Unlocked() const { return UpdiLockOpen(Fuse[UpdiLockFuse]); }
    // The key an AVR Dx or Ex device holds with this lock byte.
    const TDxLockKey& DxKey() const { return Unlocked() ? DxNoLockKey : DxLockKey; }
    bool operator==(const TUpdiFuseValues&) const = default;
};

// The UPDI fuse bytes a device leaves the factory with, as the device table gives
// them: its own OSCCFG, SYSCFG0 and SYSCFG1, the other fuses 0, FUSE9 0xFF and the
// lock open. A device without UPDI fuse descriptions gets 0 for those three.
TUpdiFuseValues UpdiFactoryFuses(const TDevice& device);

// The bits of FUSE0 to FUSE10 a UPDI device implements; 0 for a reserved byte.
using TUpdiFuseBits = std::array<std::uint8_t, UpdiFuseCount>;
const TUpdiFuseBits& UpdiFuseBits(const TDevice& device);

// Whether a UPDI fuse byte read back holds the byte written: the bits the device
// implements agree, and a lock byte leaves the device open, or locks it, as the
// byte written does.
bool UpdiReadBackHolds(const TDevice& device, std::size_t fuse, std::uint8_t written, std::uint8_t read);

}  // namespace telvari
