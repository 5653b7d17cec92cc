#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Hexadecimal text of object-file records, shared by the detectors, readers and
// writers.
namespace telvari::record {

inline bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

inline bool AllHexDigits(std::string_view s) {
    for (char c : s) {
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

inline std::string UpperCase(std::string_view s) {
    std::string result(s);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

inline unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 0;
}

// The number spelled by the digits (no more than 16); a character that is not an
// upper-case hexadecimal digit counts as 0.
inline std::uint64_t HexValue(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) value = (value << 4) | DigitValue(c);
    return value;
}

inline void AppendHex(std::string& out, std::uint64_t value, int digits) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += Digits[(value >> shift) & 0xF];
}

}  // namespace telvari::record
