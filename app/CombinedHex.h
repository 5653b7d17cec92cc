#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/HexList.h"

namespace telvari {

// The extended linear address records that open the sections of a combined hex
// file; the Flash comes first and has none.
namespace CombinedMarker {
inline constexpr const char* EEPROM = ":02000004008179";
inline constexpr const char* UserRow = ":02000004008575";
inline constexpr const char* Fuses = ":02000004008278";
inline constexpr const char* Lock = ":02000004008377";
inline constexpr const char* Signature = ":02000004008476";
inline constexpr const char* BootRow = ":02000004008674";
inline constexpr const char* End = ":00000001FF";
}  // namespace CombinedMarker

// Appends the Intel HEX records of the image's used part: one record per 16-byte
// line up to its last byte other than 0xFF, an extended linear address record
// at each 64 KiB boundary.
void HexListToIntelHex(const THexList& image, std::vector<std::string>& lines);

// What a combined hex file holds besides the memories. The fuse, lock and
// signature sections are written byte for byte from offset 0, 0xFF included, as
// the AVR toolchain writes them: a record cut at its last byte other than 0xFF
// could not tell a fuse left out from one that is 0xFF.
struct TCombinedContent {
    const THexList* Flash = nullptr;
    const THexList* EEPROM = nullptr;
    // None, or an image of size 0: no User Row section.
    const THexList* UserRow = nullptr;
    std::vector<std::uint8_t> Fuses;
    std::vector<std::uint8_t> Lock;
    // As stored: the last signature byte first.
    std::vector<std::uint8_t> Signature;
};

std::vector<std::string> CombinedHexLines(const TCombinedContent& content);

// A section of single bytes (fuses, lock, signature), present once its marker
// is in the file; the data record that follows the marker gives its bytes from
// offset 0.
struct TByteSection {
    // Empty when the marker is followed by no data record.
    std::string Record;

    // The record's length field: 0 without a record, -1 when unreadable.
    int Count() const;
    // The byte at that offset. Past the end of the record it is 0xFF: files of
    // earlier versions left out the 0xFF bytes at the end of a section, and a
    // section of nothing but 0xFF as a marker alone. -1 where the record is unreadable.
    int Byte(std::size_t index) const;
};

// A combined hex file split at its section markers. The memory lists hold the
// records of their section without an end record.
struct TCombinedSplit {
    std::vector<std::string> Flash;
    std::vector<std::string> EEPROM;
    std::vector<std::string> UserRow;
    std::vector<std::string> BootRow;
    std::optional<TByteSection> Fuses;
    std::optional<TByteSection> Lock;
    std::optional<TByteSection> Signature;
};

TCombinedSplit SplitCombinedHex(const std::vector<std::string>& lines);

}  // namespace telvari
