#include "core/RecordText.h"

#include <bit>

namespace telvari::record {

static_assert(std::endian::native == std::endian::little, "a pair's first character is its low byte");

constexpr std::array<std::uint16_t, 0x10000> DigitPairTable = [] {
    std::array<std::uint16_t, 0x10000> table{};
    for (std::size_t pair = 0; pair < table.size(); ++pair) {
        const std::uint8_t high = DigitTable[pair & 0xFF];
        const std::uint8_t low = DigitTable[pair >> 8];
        table[pair] = high == NotADigit || low == NotADigit ? NotAPair : static_cast<std::uint16_t>(high << 4 | low);
    }
    return table;
}();

}  // namespace telvari::record
