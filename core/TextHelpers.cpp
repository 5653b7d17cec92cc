#include "core/TextHelpers.h"

#include <array>
#include <cstdio>

namespace telvari {

namespace {

struct BinHexRow {
    const char* bin;
    char hex;
};

constexpr std::array<BinHexRow, 16> BinHexTable{{
    {"0000", '0'}, {"0001", '1'}, {"0010", '2'}, {"0011", '3'},
    {"0100", '4'}, {"0101", '5'}, {"0110", '6'}, {"0111", '7'},
    {"1000", '8'}, {"1001", '9'}, {"1010", 'A'}, {"1011", 'B'},
    {"1100", 'C'}, {"1101", 'D'}, {"1110", 'E'}, {"1111", 'F'},
}};

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::uint8_t BitMask(unsigned bit) { return bit < 8 ? static_cast<std::uint8_t>(1u << bit) : 0; }

}  // namespace

std::string BinStrToHexStr(std::string_view bin) {
    for (char c : bin) {
        if (c != '0' && c != '1') return {};
    }
    std::string text(bin);
    const std::size_t r = text.size() % 4;
    if (r != 0) text.insert(0, 4 - r, '0');
    std::string result;
    while (!text.empty()) {
        const std::string_view group = std::string_view(text).substr(text.size() - 4);
        for (const auto& row : BinHexTable) {
            if (group == row.bin) {
                result.insert(result.begin(), row.hex);
                break;
            }
        }
        text.resize(text.size() - 4);
    }
    return result;
}

std::string ByteToBinStr(std::uint8_t value) {
    std::string s(8, '0');
    for (int i = 0; i < 8; ++i) {
        if (value & (0x80 >> i)) s[i] = '1';
    }
    return s;
}

std::uint8_t BinStrToByte(std::string_view text) {
    std::uint8_t value = 0;
    for (char c : text) value = static_cast<std::uint8_t>((value << 1) + (c == '1' ? 1 : 0));
    return value;
}

std::string PadLeft(std::string_view s, char ch, int len) {
    std::string result(s);
    if (static_cast<int>(result.size()) < len) result.insert(0, len - result.size(), ch);
    return result;
}

std::uint8_t HexCharToNibble(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return 0;
}

std::uint16_t Hex4ToWord(std::string_view text) {
    std::uint16_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = i < text.size() ? UpCase(text[i]) : '0';
        value = static_cast<std::uint16_t>((value << 4) | HexCharToNibble(c));
    }
    return value;
}

std::uint32_t HexStrToLongWord(std::string_view text) {
    const std::string padded = PadLeft(text, '0', 8);
    const std::string_view view(padded);
    return (static_cast<std::uint32_t>(Hex4ToWord(view.substr(0, 4))) << 16) |
           Hex4ToWord(view.substr(4, 4));
}

std::uint8_t HexPairToByte(std::string_view text) {
    if (text.size() < 2) return 0;
    const char high = UpCase(text[0]);
    const char low = UpCase(text[1]);
    if (!IsHexDigit(high) || !IsHexDigit(low)) return 0;
    return static_cast<std::uint8_t>((HexCharToNibble(high) << 4) | HexCharToNibble(low));
}

std::uint8_t HexCharsToByte(char high, char low) {
    auto digit = [](char c) {
        const int v = c - '0';
        return static_cast<std::uint8_t>(v <= 9 ? v : v - 7);
    };
    return static_cast<std::uint8_t>((digit(high) << 4) | (digit(low) & 0xFF));
}

std::uint8_t SetBit(std::uint8_t value, unsigned bit) { return value | BitMask(bit); }

std::uint8_t ClearBit(std::uint8_t value, unsigned bit) {
    return static_cast<std::uint8_t>(value & ~BitMask(bit));
}

bool BitIsSet(unsigned bit, std::uint8_t value) { return (value & BitMask(bit)) != 0; }

std::string HexAddress(std::uint32_t address) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(address));
    return buf;
}

// Walks the list in place: every device's start-up asks this of every row of
// every table, so it makes no list of its own.
bool ListHolds(std::string_view items, std::string_view item) {
    constexpr std::string_view separator = ", ";
    while (!items.empty()) {
        const std::size_t end = items.find(separator);
        if (items.substr(0, end) == item) return true;
        if (end == std::string_view::npos) break;
        items.remove_prefix(end + separator.size());
    }
    return false;
}

}  // namespace telvari
