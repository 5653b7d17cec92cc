#include "app/CombinedHex.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "core/FileLoader.h"
#include "core/RecordDecoders.h"
#include "core/TextFile.h"

namespace telvari {

namespace {

constexpr std::uint32_t LineSize = 16;
constexpr std::uint32_t LinesPer64K = 0x10000 / LineSize;

std::string Hex2(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

std::string Hex4(unsigned value) { return Hex2(value >> 8) + Hex2(value); }

std::string AddressRecord(unsigned upper) {
    return ":02000004" + Hex4(upper) + Hex2(0u - (6u + (upper >> 8) + upper));
}

// One data record of the bytes at that address; addresses are taken modulo 64 KiB.
std::string DataRecord(unsigned address, const std::uint8_t* bytes, std::size_t count) {
    address &= 0xFFFF;
    unsigned sum = static_cast<unsigned>(count) + (address >> 8) + address;
    std::string record = ":" + Hex2(static_cast<unsigned>(count)) + Hex4(address) + "00";
    for (std::size_t i = 0; i < count; ++i) {
        sum += bytes[i];
        record += Hex2(bytes[i]);
    }
    return record + Hex2(0u - sum);
}

void AppendSection(std::vector<std::string>& lines, const char* marker, const std::vector<std::uint8_t>& bytes) {
    lines.emplace_back(marker);
    for (std::size_t at = 0; at < bytes.size(); at += LineSize)
        lines.push_back(DataRecord(static_cast<unsigned>(at), bytes.data() + at,
                                   std::min<std::size_t>(LineSize, bytes.size() - at)));
}

bool IsMarker(std::string_view line) {
    // The section markers have 15 characters; records of data are told apart by
    // their length alone.
    if (line.size() != 15) return false;
    for (const char* marker : {CombinedMarker::EEPROM, CombinedMarker::UserRow, CombinedMarker::Fuses,
                               CombinedMarker::Lock, CombinedMarker::Signature, CombinedMarker::BootRow}) {
        if (line == marker) return true;
    }
    return false;
}

// The record at which the check of the file stopped: any end record, whatever
// the case of its digits or its address. Text past it was never checked, so
// no section may take it.
bool IsEndRecord(std::string_view line) {
    // The type field first: the data records are nearly all of a file.
    if (line.size() < 11 || line[7] != '0' || line[8] != '1') return false;
    record::TRecordBytes bytes;
    record::TRecord decoded;
    return record::DecodeIntelRecord(line, bytes, decoded) == record::TRecordCheck::Valid && decoded.ends;
}

int HexValue(std::string_view text, std::size_t pos) {
    if (pos + 2 > text.size()) return -1;
    int value = 0;
    for (std::size_t i = pos; i < pos + 2; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool IsDataRecord(std::string_view line) { return line.size() >= 11 && line[0] == ':' && HexValue(line, 7) == 0; }

}  // namespace

void HexListToIntelHex(const THexList& image, std::vector<std::string>& lines) {
    const std::int64_t last = image.GetLastUsedAddress();
    if (last < 0) return;
    if (last > 0xFFFF) lines.push_back(AddressRecord(0));
    const auto lastLine = static_cast<std::uint32_t>(last / LineSize);
    for (std::uint32_t n = 0; n <= lastLine; ++n) {
        if (n % LinesPer64K == 0 && n > 0) lines.push_back(AddressRecord(n / LinesPer64K));
        const std::uint32_t base = n * LineSize;
        int k = LineSize - 1;
        while (k >= 0 && (base + k >= image.GetSize() || image.GetValue(base + k) == 0xFF)) --k;
        if (k < 0) continue;
        std::uint8_t bytes[LineSize];
        for (int i = 0; i <= k; ++i) bytes[i] = image.GetValue(base + i);
        lines.push_back(DataRecord(base, bytes, static_cast<std::size_t>(k + 1)));
    }
}

std::vector<std::string> CombinedHexLines(const TCombinedContent& content) {
    std::vector<std::string> lines;
    HexListToIntelHex(*content.Flash, lines);
    lines.emplace_back(CombinedMarker::EEPROM);
    HexListToIntelHex(*content.EEPROM, lines);
    if (content.UserRow && content.UserRow->GetSize() != 0) {
        lines.emplace_back(CombinedMarker::UserRow);
        HexListToIntelHex(*content.UserRow, lines);
    }
    AppendSection(lines, CombinedMarker::Fuses, content.Fuses);
    AppendSection(lines, CombinedMarker::Lock, content.Lock);
    AppendSection(lines, CombinedMarker::Signature, content.Signature);
    lines.emplace_back(CombinedMarker::End);
    return lines;
}

TCombinedSplit ReadCombinedHex(const std::string& path) {
    TFileLines file = TFileLoader::OpenFile(path, MaxCombinedHexSize);
    // Every record is checked before any is taken, the single-byte sections'
    // too: their bytes go into the fuse editors and the settings as they are.
    const int type = TFileLoader::GetFileType(file);
    if (type < ftIntelHex8 || type > ftIntelHex32)
        throw EFileLoader("Cannot load \"" + path + "\": it is not an Intel HEX file");
    file.Rewind();
    TCombinedSplit split;
    // The Flash is nearly all of a real file: held in one piece as it is read,
    // it costs the file's size and no copy on the way.
    split.Flash.reserve(static_cast<std::size_t>(file.Size()));
    std::string* current = &split.Flash;
    // A single-record section whose data record may come next. A section that
    // an earlier version wrote with nothing but 0xFF has none, and the marker
    // that follows then belongs to the next section.
    std::optional<TByteSection>* awaiting = nullptr;
    for (std::string_view line; file.Next(line);) {
        if (IsEndRecord(line)) break;
        if (awaiting) {
            std::optional<TByteSection>& section = *awaiting;
            awaiting = nullptr;
            if (IsDataRecord(line)) {
                section->Record = line;
                continue;
            }
        }
        if (!IsMarker(line)) {
            if (current) current->append(line).append("\r\n");
            continue;
        }
        if (line == CombinedMarker::EEPROM) {
            current = &split.EEPROM;
        } else if (line == CombinedMarker::UserRow) {
            current = &split.UserRow;
        } else if (line == CombinedMarker::BootRow) {
            current = &split.BootRow;
        } else {
            current = nullptr;
            awaiting = line == CombinedMarker::Fuses  ? &split.Fuses
                       : line == CombinedMarker::Lock ? &split.Lock
                                                      : &split.Signature;
            awaiting->emplace();
        }
    }
    return split;
}

void CheckElfFile(const std::string& path) {
    try {
        TFileLoader::OpenFile(path, MaxElfFileSize);
    } catch (const EFileTooLarge&) {
        throw;
    } catch (const EISPException&) {
        // A file that cannot be opened cannot be converted either: the
        // conversion reports it.
    }
}

int TByteSection::Count() const { return Record.empty() ? 0 : HexValue(Record, 1); }

int TByteSection::Byte(std::size_t index) const {
    const int count = Count();
    if (count < 0) return -1;
    if (index >= static_cast<std::size_t>(count)) return 0xFF;
    return HexValue(Record, 9 + 2 * index);
}

}  // namespace telvari
