#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextFile.h"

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

// What a format's checksum adds up: the Intel HEX and S-record checksums
// bytes, the Tektronix ones the values of digits.
enum class TSum { Bytes, Digits };

// The entry of each pair of characters, indexed by the pair as a 16-bit number
// (the first character its low byte): for two hexadecimal digits the byte they
// spell in bits 0 to 7, the sum of their values in bits 8 to 12 and DigitPair;
// 0 for any other pair. A pair costs one look-up, and a record's entries are
// summed as they are looked up: no record's sums reach DigitPair, so their
// total tells the checksum and, counting DigitPair, whether every pair was
// digits. Only the entries of digit pairs are ever read, a few kilobytes.
inline constexpr std::uint32_t DigitPair = std::uint32_t{1} << 24;
extern const std::array<std::uint32_t, 0x10000> DigitPairTable;

// The entry of the two characters at pos. The caller makes sure both exist.
inline std::uint32_t PairAt(std::string_view s, std::size_t pos) {
    std::uint16_t pair = 0;
    std::memcpy(&pair, s.data() + pos, sizeof pair);
    return DigitPairTable[pair];
}

// The byte spelled by the two characters at pos, or 0 when either is not a
// hexadecimal digit. The caller makes sure both characters exist.
inline std::uint8_t ByteAt(std::string_view s, std::size_t pos) { return static_cast<std::uint8_t>(PairAt(s, pos)); }

// Decodes the digit pairs of `digits` (an even number of them, at most 2048,
// so that the summed entries never carry into the pair count; the longest
// record has 260) into `out`, one byte a pair, and gives the sum that the format's
// checksum takes in its low byte; false when a character is no hexadecimal
// digit (the bytes are then meaningless). Checking and decoding a record in one
// pass spares a reader that must check the record too a second one. Reading a
// file is mostly this loop. Kept out of line, where the bytes are stored one
// by one: inlined, they were gathered into words first, which cost more than
// it saved.
template <TSum Sum>
[[gnu::noinline]] bool DecodeHexBytes(std::string_view digits, std::uint8_t* out, unsigned& sum) {
    // Where the count of digit pairs lands in the total.
    constexpr int Count = Sum == TSum::Bytes ? 24 : 16;
    const char* p = digits.data();
    const char* const end = p + digits.size() / 2 * 2;
    std::uint64_t total = 0;
    const auto take = [&](const char* at) {
        const std::uint32_t entry = PairAt(std::string_view(at, 2), 0);
        *out++ = static_cast<std::uint8_t>(entry);
        total += Sum == TSum::Bytes ? entry : entry >> 8;
    };
    // Four pairs a round: counting the pairs one at a time costs as much as
    // decoding them.
    for (; end - p >= 8; p += 8) {
        take(p);
        take(p + 2);
        take(p + 4);
        take(p + 6);
    }
    for (; p != end; p += 2) take(p);
    sum = static_cast<unsigned>(total & 0xFF);
    return total >> Count == digits.size() / 2;
}

inline constexpr char UpperDigits[] = "0123456789ABCDEF";

// The two digits of every byte value, so that a byte is written in one copy.
inline constexpr std::array<char, 512> BytePairs = [] {
    std::array<char, 512> pairs{};
    for (std::size_t v = 0; v < 256; ++v) {
        pairs[2 * v] = UpperDigits[v >> 4];
        pairs[2 * v + 1] = UpperDigits[v & 0xF];
    }
    return pairs;
}();

inline char* PutByte(char* out, std::uint8_t value) {
    std::memcpy(out, &BytePairs[2 * std::size_t{value}], 2);
    return out + 2;
}

// Writes `digits` upper-case digits of value at out and gives the position
// after them; two digits at a time, from the last.
inline char* PutHex(char* out, std::uint64_t value, int digits) {
    char* const end = out + digits;
    char* at = end;
    for (; at - out >= 2; value >>= 8) {
        at -= 2;
        PutByte(at, static_cast<std::uint8_t>(value));
    }
    if (at != out) *out = UpperDigits[value & 0xF];
    return end;
}

inline char* PutText(char* out, std::string_view text) {
    for (char c : text) *out++ = c;
    return out;
}

// Lines of an object file as the detectors and readers see them: split at CR, LF
// or CRLF like a text file, a UTF-8 byte-order mark before the first line and
// blanks and tabs at line ends left out. The views point into the given text.
inline std::vector<std::string_view> RecordLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // An object file has lines of about 45 characters; one guess saves most regrowths.
    lines.reserve(text.size() / 32 + 1);
    const char* start = text.data();
    const char* const end = start + text.size();
    while (start != end) {
        // memchr finds the breaks many characters at a time; a lone CR ends a line too.
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
        if (!lf) lf = end;
        const char* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(lf - start)));
        const char* const stop = cr ? cr : lf;
        lines.push_back(TrimLineEnd(std::string_view(start, static_cast<std::size_t>(stop - start))));
        if (stop == end) break;
        start = stop + ((stop == cr && stop + 1 != end && stop[1] == '\n') ? 2 : 1);
    }
    if (!lines.empty()) lines.front() = WithoutByteOrderMark(lines.front());
    return lines;
}

inline std::vector<std::string_view> RecordLinesOf(const std::vector<std::string>& given) {
    std::vector<std::string_view> lines;
    lines.reserve(given.size());
    for (const auto& line : given) lines.push_back(TrimLineEnd(line));
    if (!lines.empty()) lines.front() = WithoutByteOrderMark(lines.front());
    return lines;
}

// The lines a detector or reader walks, each walk from the first: lines given
// in memory, or those of a file, read as they are walked so that no file is
// held whole. A line stays valid until the next call of Next or Rewind.
class TLineCursor {
public:
    explicit TLineCursor(std::span<const std::string_view> lines) : lines_(lines) {}
    explicit TLineCursor(TFileLines& file) : file_(&file) {}

    bool Empty() const { return file_ ? file_->Empty() : lines_.empty(); }
    void Rewind() {
        if (file_) file_->Rewind();
        next_ = 0;
    }
    bool Next(std::string_view& line) {
        if (file_) return file_->Next(line);
        if (next_ == lines_.size()) return false;
        line = lines_[next_++];
        return true;
    }
    // As TFileLines gives them; lines given in memory are split already, so
    // nothing is ahead of them.
    std::string_view Ahead(std::size_t wanted) { return file_ ? file_->Ahead(wanted) : std::string_view(); }
    void Pass(std::size_t count) {
        if (file_) file_->Pass(count);
    }

private:
    std::span<const std::string_view> lines_;
    TFileLines* file_ = nullptr;
    std::size_t next_ = 0;
};

}  // namespace telvari::record
