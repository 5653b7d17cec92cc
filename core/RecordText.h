#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Hexadecimal text of object-file records, shared by the detectors, readers and
// writers. Lines are looked at in place: digits of either case are decoded
// through one table instead of upper-casing a copy of the line.
namespace telvari::record {

inline constexpr std::uint8_t NotADigit = 0xFF;

// The value of each character as a hexadecimal digit of either case, or NotADigit.
inline constexpr std::array<std::uint8_t, 256> DigitTable = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(NotADigit);
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
        table[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return table;
}();

inline std::uint8_t DigitOf(char c) { return DigitTable[static_cast<unsigned char>(c)]; }

// Either case.
inline bool IsHexDigit(char c) { return DigitOf(c) != NotADigit; }

inline bool AllHexDigits(std::string_view s) {
    for (char c : s) {
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

inline bool AllUpperHexDigits(std::string_view s) {
    for (char c : s) {
        if (!IsHexDigit(c) || c >= 'a') return false;
    }
    return true;
}

// A character that is not a hexadecimal digit counts as 0.
inline unsigned DigitValue(char c) {
    const std::uint8_t d = DigitOf(c);
    return d == NotADigit ? 0 : d;
}

// The number spelled by the digits (no more than 16); a character that is not a
// hexadecimal digit counts as 0.
inline std::uint64_t HexValue(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) value = (value << 4) | DigitValue(c);
    return value;
}

// The byte spelled by the two characters at pos, or 0 when either is not a
// hexadecimal digit. The caller makes sure both characters exist.
inline std::uint8_t ByteAt(std::string_view s, std::size_t pos) {
    const std::uint8_t high = DigitOf(s[pos]);
    const std::uint8_t low = DigitOf(s[pos + 1]);
    if (high == NotADigit || low == NotADigit) return 0;
    return static_cast<std::uint8_t>((high << 4) | low);
}

// The sum of the bytes spelled by an even number of hexadecimal digits.
inline unsigned ByteSum(std::string_view digits) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) sum += ByteAt(digits, i);
    return sum;
}

inline constexpr char UpperDigits[] = "0123456789ABCDEF";

inline void AppendHex(std::string& out, std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += UpperDigits[(value >> shift) & 0xF];
}

// Lines of an object file as the detectors and readers see them: split at CR, LF
// or CRLF like a text file, a UTF-8 byte-order mark before the first line and
// blanks and tabs at line ends left out. The views point into the given text.
inline std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

inline std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

inline std::vector<std::string_view> RecordLines(std::string_view text) {
    text = WithoutByteOrderMark(text);
    std::vector<std::string_view> lines;
    // An object file has lines of about 45 characters; one guess saves most regrowths.
    lines.reserve(text.size() / 32 + 1);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* start = begin;
    const char* p = begin;
    while (p != end) {
        const char c = *p;
        if (c != '\r' && c != '\n') {
            ++p;
            continue;
        }
        lines.push_back(TrimLineEnd(std::string_view(start, static_cast<std::size_t>(p - start))));
        p += (c == '\r' && p + 1 != end && p[1] == '\n') ? 2 : 1;
        start = p;
    }
    if (start != end) lines.push_back(TrimLineEnd(std::string_view(start, static_cast<std::size_t>(end - start))));
    return lines;
}

inline std::vector<std::string_view> RecordLinesOf(const std::vector<std::string>& given) {
    std::vector<std::string_view> lines;
    lines.reserve(given.size());
    for (const auto& line : given) lines.push_back(TrimLineEnd(line));
    if (!lines.empty()) lines.front() = WithoutByteOrderMark(lines.front());
    return lines;
}

}  // namespace telvari::record
