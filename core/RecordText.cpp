#include "core/RecordText.h"

#include <bit>

namespace telvari::record {

static_assert(std::endian::native == std::endian::little, "a pair's first character is its low byte");

constexpr std::array<std::uint32_t, 0x10000> DigitPairTable = [] {
    // Only the pairs of digits are set: a constant table of them all would
    // take the compilers too many steps.
    std::array<std::uint32_t, 0x10000> table{};
    constexpr std::string_view Digits = "0123456789ABCDEFabcdef";
    for (const char first : Digits) {
        for (const char second : Digits) {
            const auto firstCode = static_cast<unsigned char>(first);
            const auto secondCode = static_cast<unsigned char>(second);
            const std::uint32_t high = DigitTable[firstCode];
            const std::uint32_t low = DigitTable[secondCode];
            table[firstCode | std::size_t{secondCode} << 8] = DigitPair | (high + low) << 8 | high << 4 | low;
        }
    }
    return table;
}();

}  // namespace telvari::record
