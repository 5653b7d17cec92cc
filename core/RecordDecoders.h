#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/RecordText.h"

// The records of the text formats that carry checksums: Intel HEX, Motorola
// S-records, Extended Tektronix and Tektronix, and the lines of the Atmel
// formats. The detectors and the readers judge every line here, so that they
// take the same records, refuse the same checksums and end a file at the same
// record.
namespace telvari::record {

// What a line is to one format.
enum class TRecordCheck {
    Valid,        // a record of the format
    Malformed,    // no record of the format
    BadChecksum,  // a record of the format whose checksum does not match
};

// The meaning of a valid record.
struct TRecord {
    // The Intel HEX record type, the S-record digit, the Extended Tektronix
    // type digit; 0 for Tektronix, which has one kind of record.
    unsigned type = 0;
    // No later line belongs to the file.
    bool ends = false;
    std::uint64_t address = 0;
    // The data bytes, decoded into the caller's TRecordBytes.
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
};

// The bytes of the longest record: an Intel HEX count byte allows 255 data
// bytes beside count, address, type and checksum.
using TRecordBytes = std::array<std::uint8_t, 5 + 255>;

// No record of any format is longer: Intel HEX and Tektronix records of 255
// data bytes.
inline constexpr std::size_t LongestRecord = 1 + 2 * (5 + 255);

// ':' count(1) address(2) type(1) data checksum(1): the checksum byte makes the
// sum of all bytes 0.
inline TRecordCheck DecodeIntelRecord(std::string_view line, TRecordBytes& bytes, TRecord& record) {
    if (line.size() < 11 || line.size() > LongestRecord || line[0] != ':') return TRecordCheck::Malformed;
    const std::string_view digits = line.substr(1);
    const std::size_t size = digits.size() / 2;
    unsigned sum = 0;
    if (digits.size() % 2 != 0 || !DecodeHexBytes<TSum::Bytes>(digits, bytes.data(), sum))
        return TRecordCheck::Malformed;
    if (size != bytes[0] + 5u || bytes[3] > 0x05) return TRecordCheck::Malformed;
    if ((sum & 0xFF) != 0) return TRecordCheck::BadChecksum;
    record.type = bytes[3];
    record.ends = record.type == 0x01;
    record.address = static_cast<std::uint64_t>(bytes[1] << 8 | bytes[2]);
    record.data = bytes.data() + 4;
    record.count = bytes[0];
    return TRecordCheck::Valid;
}

// The bytes of the address field of each S-record type; 0 for S4, which is no record.
inline constexpr std::array<unsigned, 10> MotorolaAddressBytes{2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// 'S' type count(1) address(2 to 4) data checksum(1): the count covers address,
// data and checksum, and the checksum byte makes the sum of count, address,
// data and itself 0xFF.
inline TRecordCheck DecodeMotorolaRecord(std::string_view line, TRecordBytes& bytes, TRecord& record) {
    if (line.size() < 10 || line.size() > 2 + 2 * 256 || line[0] != 'S' || line[1] < '0' || line[1] > '9')
        return TRecordCheck::Malformed;
    const std::string_view rest = line.substr(2);
    const unsigned type = static_cast<unsigned>(line[1] - '0');
    const unsigned addressBytes = MotorolaAddressBytes[type];
    unsigned sum = 0;
    if (rest.size() % 2 != 0 || !DecodeHexBytes<TSum::Bytes>(rest, bytes.data(), sum)) return TRecordCheck::Malformed;
    const unsigned count = bytes[0];
    if (rest.size() / 2 != count + 1u || addressBytes == 0 || count < addressBytes + 1) return TRecordCheck::Malformed;
    // A count record holds its count in the address field and nothing after it,
    // an end record its start address. The type digit is under no checksum: a
    // data record whose digit turned into an end record's keeps its data.
    if ((type - 5u < 2u || type >= 7) && count != addressBytes + 1) return TRecordCheck::Malformed;
    if ((sum & 0xFF) != 0xFF) return TRecordCheck::BadChecksum;
    // Two to four bytes, spelled out: a loop over them cost as much as the
    // record's other checks together.
    std::uint64_t address = static_cast<std::uint64_t>(bytes[1] << 8 | bytes[2]);
    if (addressBytes >= 3) address = address << 8 | bytes[3];
    if (addressBytes == 4) address = address << 8 | bytes[4];
    record.type = type;
    record.ends = type >= 7;
    record.address = address;
    record.data = bytes.data() + 1 + addressBytes;
    record.count = count - addressBytes - 1;
    return TRecordCheck::Valid;
}

// S5 and S6 records give the number of S1, S2 and S3 records before them, kept
// to the 16 or 24 bits of their field: a data record lost from the file shows
// as a count that disagrees. Detection and reading keep one each.
class TMotorolaDataCount {
public:
    // False for a count record that disagrees with the data records before it.
    bool Agrees(const TRecord& record) {
        held_ += record.type - 1u < 3u;
        if (record.type != 5 && record.type != 6) return true;
        counted_ = record.address;
        return counted_ == (held_ & (record.type == 5 ? 0xFFFF : 0xFFFFFF));
    }
    // What the last count record said, and how many data records came before it.
    std::uint64_t Counted() const { return counted_; }
    std::uint64_t Held() const { return held_; }

private:
    std::uint64_t held_ = 0;
    std::uint64_t counted_ = 0;
};

// The value of each character that an Extended Tektronix record may hold, as
// its checksum counts it, or NotADigit: symbol records spell names with
// letters, '$', '.' and '_'. The digits and the capitals A to F keep their
// hexadecimal values.
inline constexpr std::array<std::uint8_t, 256> ExtTektronixCharacters = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(NotADigit);
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    table['$'] = 36;
    table['%'] = 37;
    table['.'] = 38;
    table['_'] = 39;
    for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 40);
    return table;
}();

// A symbol record (type 3), after its '%': sections and symbols, which store
// nothing, but whose length and checksum are checked as any record's, so that
// a data record whose type digit was lost is not passed over. The checksum
// counts every character but its own two by the format's character values.
// Kept out of the data records' way: few files hold symbols.
[[gnu::noinline]] inline TRecordCheck DecodeExtTektronixSymbols(std::string_view rest, TRecord& record) {
    if (rest.size() < 6 || !AllHexDigits(rest.substr(0, 2)) || !AllHexDigits(rest.substr(3, 2)) ||
        ByteAt(rest, 0) != rest.size())
        return TRecordCheck::Malformed;
    unsigned bad = 0;
    unsigned sum = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i == 3 || i == 4) continue;
        const unsigned value = ExtTektronixCharacters[static_cast<unsigned char>(rest[i])];
        bad |= value;
        sum += value;
    }
    if ((bad & 0x80) != 0) return TRecordCheck::Malformed;
    if ((sum & 0xFF) != ByteAt(rest, 3)) return TRecordCheck::BadChecksum;
    record = TRecord{3, false, 0, nullptr, 0};
    return TRecordCheck::Valid;
}

// Addresses have 1 to 8 digits. The length digit 0 stands for 16, which no
// 32-bit address needs; it and 9 to F make no record.
inline constexpr unsigned LongestExtTektronixAddress = 8;

// '%' length(2) type(1) checksum(2) address length(1) address data: the length
// counts the characters after the '%', the checksum is the sum of the values of
// every other digit. Data are digit pairs; a last single digit is dropped.
inline TRecordCheck DecodeExtTektronixRecord(std::string_view line, TRecordBytes& bytes, TRecord& record) {
    if (line.size() < 6 || line[0] != '%') return TRecordCheck::Malformed;
    const std::string_view rest = line.substr(1);
    if (rest.size() > 0xFF) return TRecordCheck::Malformed;
    if (line[3] == '3') return DecodeExtTektronixSymbols(rest, record);
    if (line[3] != '6' && line[3] != '8') return TRecordCheck::Malformed;
    // Length, type, checksum and address length come first.
    if (rest.size() < 6) return TRecordCheck::Malformed;
    const unsigned addressDigits = DigitOf(rest[5]);
    if (addressDigits == 0 || addressDigits > LongestExtTektronixAddress) return TRecordCheck::Malformed;
    const std::size_t data = 6 + addressDigits;
    if (data > rest.size()) return TRecordCheck::Malformed;
    const std::size_t pairs = (rest.size() - data) / 2 * 2;
    const std::uint32_t length = PairAt(rest, 0);
    const std::uint32_t checksum = PairAt(rest, 3);
    // The type digit is one of two digits, the address length one of eight.
    unsigned sum = (length >> 8) + DigitOf(rest[2]) + addressDigits;
    unsigned bad = 0;
    std::uint64_t address = 0;
    for (std::size_t i = 6; i < data; ++i) {
        const unsigned digit = DigitOf(rest[i]);
        bad |= digit;
        sum += digit;
        address = address << 4 | digit;
    }
    unsigned dataSum = 0;
    if (!DecodeHexBytes<TSum::Digits>(rest.substr(data, pairs), bytes.data(), dataSum)) return TRecordCheck::Malformed;
    if (data + pairs != rest.size()) {
        const unsigned digit = DigitOf(rest.back());
        bad |= digit;
        sum += digit;
    }
    if ((length & checksum & DigitPair) == 0 || (bad & 0x80) != 0 || (length & 0xFF) != rest.size())
        return TRecordCheck::Malformed;
    if (((sum + dataSum) & 0xFF) != (checksum & 0xFF)) return TRecordCheck::BadChecksum;
    record.type = DigitOf(rest[2]);
    record.ends = record.type == 8;
    record.address = address;
    record.data = bytes.data();
    record.count = pairs / 2;
    return TRecordCheck::Valid;
}

// '/' address(4 digits) count(2) header sum(2) data data sum(2): each sum is the
// sum of the values of the digits before it (address and count, or data) kept
// to a byte. A record without data ends the file; it need not carry the data
// sum, whose value would be 00.
inline TRecordCheck DecodeTektronixRecord(std::string_view line, TRecordBytes& bytes, TRecord& record) {
    if (line.size() < 9 || line.size() > LongestRecord || line[0] != '/') return TRecordCheck::Malformed;
    const std::string_view rest = line.substr(1);
    if (rest.size() % 2 != 0) return TRecordCheck::Malformed;
    // Address and count decode to the first three bytes, the data after them.
    unsigned headerSum = 0;
    const std::uint32_t header = PairAt(rest, 6);
    if (!DecodeHexBytes<TSum::Digits>(rest.substr(0, 6), bytes.data(), headerSum) || (header & DigitPair) == 0)
        return TRecordCheck::Malformed;
    const unsigned count = bytes[2];
    const bool noDataSum = count == 0 && rest.size() == 8;
    if (!noDataSum && rest.size() / 2 != count + 5) return TRecordCheck::Malformed;
    unsigned dataSum = 0;
    const std::uint32_t data = noDataSum ? DigitPair : PairAt(rest, 8 + 2 * count);
    if (!DecodeHexBytes<TSum::Digits>(rest.substr(8, 2 * count), bytes.data() + 3, dataSum) || (data & DigitPair) == 0)
        return TRecordCheck::Malformed;
    if (headerSum != (header & 0xFF)) return TRecordCheck::BadChecksum;
    if (!noDataSum && dataSum != (data & 0xFF)) return TRecordCheck::BadChecksum;
    record.type = 0;
    record.ends = count == 0;
    record.address = static_cast<std::uint64_t>(bytes[0] << 8 | bytes[1]);
    record.data = bytes.data() + 3;
    record.count = count;
    return TRecordCheck::Valid;
}

// A format with checksums, as a type: its decoder, whether a valid record
// stores data, and the length of the line that a record at the start of a
// text has by its count, or 0 where the text does not tell one. The length is
// a guess that NextJudgedLine checks.
struct TIntelRecords {
    static constexpr auto Decode = DecodeIntelRecord;
    static bool StoresData(const TRecord& record) { return record.type == 0x00 && record.count != 0; }
    static std::size_t LineLength(std::string_view text) {
        return text.size() >= 3 && text[0] == ':' ? 11 + 2 * std::size_t{ByteAt(text, 1)} : 0;
    }
};

struct TMotorolaRecords {
    static constexpr auto Decode = DecodeMotorolaRecord;
    static bool StoresData(const TRecord& record) { return record.type - 1u < 3u && record.count != 0; }
    static std::size_t LineLength(std::string_view text) {
        return text.size() >= 4 && text[0] == 'S' ? 4 + 2 * std::size_t{ByteAt(text, 2)} : 0;
    }
};

struct TExtTektronixRecords {
    static constexpr auto Decode = DecodeExtTektronixRecord;
    static bool StoresData(const TRecord& record) { return record.type == 6 && record.count != 0; }
    static std::size_t LineLength(std::string_view text) {
        return text.size() >= 3 && text[0] == '%' ? 1 + std::size_t{ByteAt(text, 1)} : 0;
    }
};

struct TTektronixRecords {
    static constexpr auto Decode = DecodeTektronixRecord;
    static bool StoresData(const TRecord& record) { return record.count != 0; }
    // The record without data that ends a file has two lengths; it is split as
    // any line is.
    static std::size_t LineLength(std::string_view text) {
        if (text.size() < 7 || text[0] != '/') return 0;
        const std::size_t count = ByteAt(text, 5);
        return count == 0 ? 0 : 11 + 2 * count;
    }
};

// Calls take(line) for each line from the cursor's place on, as its Next
// gives them, until take gives false or the lines end. judge(text) is called
// on each line before take, its last call always on the line given, and tells
// whether the characters are a line of the format, which holds no line break
// and does not end in a blank or tab. While a file's buffer holds a record and
// its line break ahead, a line whose length `lineLength` tells from its first
// characters (0 when it cannot) is judged where it stands and taken when the
// judge agrees and a line break follows: it is then the line that Next would
// give, found without searching for its end. Any other line is split by Next.
template <class LineLength, class Judge, class Take>
void ForEachJudgedLine(TLineCursor& lines, LineLength lineLength, Judge judge, Take take) {
    constexpr std::size_t Room = LongestRecord + 2;
    for (;;) {
        const std::string_view ahead = lines.Ahead(Room);
        const char* p = ahead.data();
        const char* const last = p + (ahead.size() < Room ? 0 : ahead.size() - Room);
        bool more = true;
        while (more && p < last) {
            const std::size_t length = lineLength(std::string_view(p, Room));
            if (length == 0) break;
            const std::string_view line(p, length);
            if (!judge(line)) break;
            const char stop = p[length];
            if (stop != '\n' && stop != '\r') break;
            p += length + (stop == '\r' && p[length + 1] == '\n' ? 2 : 1);
            more = take(line);
        }
        lines.Pass(static_cast<std::size_t>(p - ahead.data()));
        if (!more) return;
        std::string_view line;
        if (!lines.Next(line)) return;
        judge(line);
        if (!take(line)) return;
    }
}

// Calls take(line) for each line of a format with checksums from the cursor's
// place on until take gives false, `check` holding what the line is to the
// format; a valid record is decoded into `bytes` and `record`.
template <class Format, class Take>
void ForEachRecord(TLineCursor& lines, TRecordBytes& bytes, TRecord& record, TRecordCheck& check, Take take) {
    ForEachJudgedLine(
        lines, Format::LineLength,
        [&](std::string_view text) {
            check = Format::Decode(text, bytes, record);
            return check == TRecordCheck::Valid;
        },
        take);
}

// Past the record that ends a file, text holding no data record of the format
// may follow: blank lines, an end-of-file mark, the header of a file without
// data. A data record there belongs to a file that goes on, such as two files
// joined into one, whose data the end record would drop unseen. Looks at the
// lines from the cursor's place, after the end record, on: the number of the
// first that is a data record, counting the next line as 1, or 0 when none is.
// Kept out of the records' own walk, which stops at the end record.
template <class Format>
std::size_t DataRecordAfterEnd(TLineCursor& lines) {
    TRecordBytes bytes;
    TRecord record;
    TRecordCheck check = TRecordCheck::Malformed;
    std::size_t line = 0;
    std::size_t data = 0;
    ForEachRecord<Format>(lines, bytes, record, check, [&](std::string_view) {
        ++line;
        if (check == TRecordCheck::Valid && Format::StoresData(record)) data = line;
        return data == 0;
    });
    return data;
}

// Atmel generic lines are "AAAAAA:HHLL", a word address and the word's high and
// low byte, or "AAAA:DD", a byte address and its byte, digits of either case.
inline constexpr std::size_t AtmelGenericWide = 11;
inline constexpr std::size_t AtmelGenericNarrow = 7;

// The length of an Atmel generic line of either kind; 0 for any other line.
// Colons count as digits anywhere in it.
inline std::size_t AtmelGenericLength(std::string_view line) {
    const bool wide = line.size() == AtmelGenericWide && line[6] == ':';
    const bool narrow = line.size() == AtmelGenericNarrow && line[4] == ':';
    if (!wide && !narrow) return 0;
    for (char c : line) {
        if (c != ':' && !IsHexDigit(c)) return 0;
    }
    return line.size();
}

// What an Atmel generic line holds: its address and its bytes as they stand,
// HH and LL, or DD.
struct TAtmelGenericLine {
    std::uint64_t address = 0;
    std::array<std::uint8_t, 2> bytes{};
};

// As DecodeAtmelGenericLine, digit by digit, for lines with colons or other
// characters among their digits, which no writer makes.
[[gnu::noinline]] inline std::size_t DecodeAtmelGenericLineSlowly(std::string_view line, TAtmelGenericLine& decoded) {
    const std::size_t length = AtmelGenericLength(line);
    if (length == AtmelGenericWide) decoded = {HexValue(line.substr(0, 6)), {ByteAt(line, 7), ByteAt(line, 9)}};
    if (length == AtmelGenericNarrow) decoded = {HexValue(line.substr(0, 4)), {ByteAt(line, 5), 0}};
    return length;
}

// The length of an Atmel generic line, as AtmelGenericLength gives it, and
// what the line holds. A colon in the address counts as a 0 digit, and makes
// the data byte it stands in 0. Lines of digits but for the one colon, as
// every writer makes them, take a look-up a pair.
inline std::size_t DecodeAtmelGenericLine(std::string_view line, TAtmelGenericLine& decoded) {
    if (line.size() == AtmelGenericWide && line[6] == ':') {
        const std::uint32_t a = PairAt(line, 0), b = PairAt(line, 2), c = PairAt(line, 4);
        const std::uint32_t high = PairAt(line, 7), low = PairAt(line, 9);
        if ((a & b & c & high & low & DigitPair) != 0) {
            decoded.address = (a & 0xFF) << 16 | (b & 0xFF) << 8 | (c & 0xFF);
            decoded.bytes[0] = static_cast<std::uint8_t>(high);
            decoded.bytes[1] = static_cast<std::uint8_t>(low);
            return AtmelGenericWide;
        }
    } else if (line.size() == AtmelGenericNarrow && line[4] == ':') {
        const std::uint32_t a = PairAt(line, 0), b = PairAt(line, 2), data = PairAt(line, 5);
        if ((a & b & data & DigitPair) != 0) {
            decoded.address = (a & 0xFF) << 8 | (b & 0xFF);
            decoded.bytes[0] = static_cast<std::uint8_t>(data);
            return AtmelGenericNarrow;
        }
    }
    return DecodeAtmelGenericLineSlowly(line, decoded);
}

// An Atmel BST line: the eight bits of a byte, the highest first.
inline constexpr std::size_t AtmelBSTLength = 8;

// Whether the line is an Atmel BST line, and its byte.
inline bool DecodeAtmelBSTLine(std::string_view line, std::uint8_t& byte) {
    if (line.size() != AtmelBSTLength) return false;
    // The eight characters as one word, the first its lowest byte: '0' and '1'
    // differ from '0' in their lowest bit alone.
    static_assert(std::endian::native == std::endian::little, "the first character is the word's lowest byte");
    constexpr std::uint64_t EachByte = 0x0101010101010101;
    std::uint64_t word = 0;
    std::memcpy(&word, line.data(), sizeof word);
    if ((word & ~EachByte) != EachByte * '0') return false;
    // The multiplication adds each byte's lowest bit into the top byte without
    // a carry, the first character's the highest.
    byte = static_cast<std::uint8_t>(((word & EachByte) * 0x8040201008040201) >> 56);
    return true;
}

}  // namespace telvari::record
