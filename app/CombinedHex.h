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

// No ELF file of these devices comes near this size, debug sections included;
// the converter is not given a larger one.
inline constexpr std::uint64_t MaxElfFileSize = 256 * 1024 * 1024;
// Nor does a combined hex file, or the converter's output: 256 KiB of Flash
// take under 1 MiB of records.
inline constexpr std::uint64_t MaxCombinedHexSize = 64 * 1024 * 1024;

// A combined hex file split at its section markers. The memory sections hold
// the records of their section as text, each line ended by CR LF, without an
// end record.
struct TCombinedSplit {
    std::string Flash;
    std::string EEPROM;
    std::string UserRow;
    std::string BootRow;
    std::optional<TByteSection> Fuses;
    std::optional<TByteSection> Lock;
    std::optional<TByteSection> Signature;
};

// Reads a combined hex file, or the converter's output of an ELF file, once
// every line of it is checked as an Intel HEX load checks a file; the sections
// end at the end record where the check ends, whatever its spelling. Raises
// EFileTooLarge beyond MaxCombinedHexSize, EFileLoader for a file that is no
// Intel HEX file or holds a damaged record (the message names its line), and
// EISPException "Cannot open file ..." for one that cannot be read.
TCombinedSplit ReadCombinedHex(const std::string& path);

// Raises, before the converter reads it, EFileTooLarge for an ELF file larger
// than MaxElfFileSize and EFileLoader for a path that names no regular file.
void CheckElfFile(const std::string& path);

}  // namespace telvari
