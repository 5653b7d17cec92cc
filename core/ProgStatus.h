#pragma once

#include <cstdint>

namespace telvari {

// Status of one byte of a memory image. The values form a one-byte set, but
// every stored status holds exactly one element; ps_programmed is never stored.
enum TProgStatus : std::uint8_t {
    ps_normal = 0x01,
    ps_programmed = 0x02,
    ps_verified = 0x04,
    ps_failed = 0x08,
    ps_read = 0x10,
};

// Key below which the global settings live; "\GLOBAL" is appended by start-up.
inline constexpr const char* RegistryBaseKey = "Software\\Vorla\\TELVARI";

}  // namespace telvari
