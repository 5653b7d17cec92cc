#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace telvari {

class THexList;

// The checksum kinds of the checksum dialog, in the order of its list.
enum class TChecksumKind { Crc16Standard, Crc16Ccitt, Crc32, Xor16, Xor32 };

// The list entries, indexed by TChecksumKind.
inline constexpr std::array<std::string_view, 5> ChecksumNames = {"CRC-16 Standard", "CRC-16 CCITT", "CRC-32",
                                                                  "XOR-16", "XOR-32"};

// The kind whose list entry is exactly this name; none for any other text.
std::optional<TChecksumKind> ChecksumKindByName(std::string_view name);

// The register after all bytes, in address order; an empty range gives the
// starting register (after the final XOR for CRC-32).
std::uint32_t Checksum(TChecksumKind kind, std::span<const std::uint8_t> bytes);

// Upper-case hexadecimal, 4 digits for the 16-bit kinds and 8 for the 32-bit ones.
std::string ChecksumText(TChecksumKind kind, std::uint32_t value);

// The texts over the whole image and over its used part (up to the highest byte
// that is not 0xFF).
struct TImageChecksums {
    std::string Whole;
    std::string Used;
};
TImageChecksums ImageChecksums(TChecksumKind kind, const THexList& image);

}  // namespace telvari
