#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace telvari {

inline constexpr std::size_t UpdiFuseCount = 11;
// FUSE10 is the lock byte.
inline constexpr std::size_t UpdiLockFuse = 10;
// Both lock-byte values mean unlocked; any other value locks the device.
inline constexpr std::uint8_t UpdiUnlocked = 0xC5;
inline constexpr std::uint8_t UpdiUnlockedAlt = 0x5C;

// The eleven UPDI fuse bytes FUSE0 to FUSE10, indexed by fuse number.
struct TUpdiFuseValues {
    std::array<std::uint8_t, UpdiFuseCount> Fuse{};

    std::uint8_t& operator[](std::size_t index) { return Fuse[index]; }
    std::uint8_t operator[](std::size_t index) const { return Fuse[index]; }
    bool Unlocked() const { return Fuse[UpdiLockFuse] == UpdiUnlocked || Fuse[UpdiLockFuse] == UpdiUnlockedAlt; }
    bool operator==(const TUpdiFuseValues&) const = default;
};

}  // namespace telvari
