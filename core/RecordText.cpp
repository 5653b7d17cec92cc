#include "core/RecordText.h"

#include <bit>

namespace telvari::record {

static_assert(std::endian::native == std::endian::little, "a pair's first character is its low byte");

constexpr std::array<std::uint32_t, 0x10000> DigitPairTable = [] {
    std::array<std::uint32_t, 0x10000> table{};
    for (std::size_t pair = 0; pair < table.size(); ++pair) {
        const std::uint32_t high = DigitTable[pair & 0xFF];
        const std::uint32_t low = DigitTable[pair >> 8];
        table[pair] = high == NotADigit || low == NotADigit ? NotAPair : (high << 4 | low) | (high + low) << 8;
    }
    return table;
}();

}  // namespace telvari::record
