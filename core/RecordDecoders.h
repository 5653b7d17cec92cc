#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/RecordText.h"

// The records of the text formats that carry checksums: Intel HEX, Motorola
// S-records, Extended Tektronix and Tektronix. The detectors and the readers
// judge every line here, so that they take the same records, refuse the same
// checksums and end a file at the same record.
namespace telvari::record {

// What a line is to one format.
enum class TRecordCheck {
    Valid,        // a record of the format
    Passed,       // a line the format passes over unread (Extended Tektronix symbols)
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
    THexSums sums;
    if (digits.size() % 2 != 0 || !DecodeHexBytes(digits, bytes.data(), sums)) return TRecordCheck::Malformed;
    if (size != bytes[0] + 5u || bytes[3] > 0x05) return TRecordCheck::Malformed;
    if ((sums.bytes & 0xFF) != 0) return TRecordCheck::BadChecksum;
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
    THexSums sums;
    if (rest.size() % 2 != 0 || !DecodeHexBytes(rest, bytes.data(), sums)) return TRecordCheck::Malformed;
    const unsigned count = bytes[0];
    if (rest.size() / 2 != count + 1u || addressBytes == 0 || count < addressBytes + 1) return TRecordCheck::Malformed;
    if ((sums.bytes & 0xFF) != 0xFF) return TRecordCheck::BadChecksum;
    std::uint64_t address = 0;
    for (unsigned i = 1; i <= addressBytes; ++i) address = address << 8 | bytes[i];
    record.type = type;
    record.ends = type >= 7;
    record.address = address;
    record.data = bytes.data() + 1 + addressBytes;
    record.count = count - addressBytes - 1;
    return TRecordCheck::Valid;
}

// '%' length(2) type(1) checksum(2) address length(1) address data: the length
// counts the characters after the '%', the checksum is the sum of the values of
// every other digit. Data are digit pairs; a last single digit is dropped.
inline TRecordCheck DecodeExtTektronixRecord(std::string_view line, TRecordBytes& bytes, TRecord& record) {
    if (line.size() < 6 || line[0] != '%') return TRecordCheck::Malformed;
    if (line[3] == '3') return TRecordCheck::Passed;
    if (line[3] != '6' && line[3] != '8') return TRecordCheck::Malformed;
    const std::string_view rest = line.substr(1);
    // Length, type, checksum and address length come first; a digit that is not
    // one makes the address run past the line.
    if (rest.size() < 6 || rest.size() > 0xFF) return TRecordCheck::Malformed;
    const std::size_t data = 6 + DigitOf(rest[5]);
    if (data > rest.size()) return TRecordCheck::Malformed;
    const std::size_t pairs = (rest.size() - data) / 2 * 2;
    unsigned lengthAndType = 0;
    unsigned address = 0;
    unsigned lastDigit = 0;
    THexSums sums;
    if (!SumHexDigits(rest.substr(0, 3), lengthAndType) || !AllHexDigits(rest.substr(3, 2)) ||
        !SumHexDigits(rest.substr(5, data - 5), address) ||
        !DecodeHexBytes(rest.substr(data, pairs), bytes.data(), sums) ||
        !SumHexDigits(rest.substr(data + pairs), lastDigit) || ByteAt(rest, 0) != rest.size())
        return TRecordCheck::Malformed;
    if (((lengthAndType + address + sums.digits + lastDigit) & 0xFF) != ByteAt(rest, 3))
        return TRecordCheck::BadChecksum;
    record.type = DigitOf(rest[2]);
    record.ends = record.type == 8;
    record.address = HexValue(rest.substr(6, data - 6));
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
    unsigned header = 0;
    if (rest.size() % 2 != 0 || !SumHexDigits(rest.substr(0, 6), header) || !AllHexDigits(rest.substr(6, 2)))
        return TRecordCheck::Malformed;
    const unsigned count = ByteAt(rest, 4);
    const bool noDataSum = count == 0 && rest.size() == 8;
    if (!noDataSum && rest.size() / 2 != count + 5) return TRecordCheck::Malformed;
    THexSums sums;
    if (!DecodeHexBytes(rest.substr(8, 2 * count), bytes.data(), sums) || !AllHexDigits(rest.substr(8 + 2 * count)))
        return TRecordCheck::Malformed;
    if ((header & 0xFF) != ByteAt(rest, 6)) return TRecordCheck::BadChecksum;
    if (!noDataSum && (sums.digits & 0xFF) != ByteAt(rest, 8 + 2 * count)) return TRecordCheck::BadChecksum;
    record.type = 0;
    record.ends = count == 0;
    record.address = HexValue(rest.substr(0, 4));
    record.data = bytes.data();
    record.count = count;
    return TRecordCheck::Valid;
}

}  // namespace telvari::record
