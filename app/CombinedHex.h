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

// What a combined hex file holds besides the memories. Byte lists are written
// from offset 0 of their section; 0xFF bytes at their ends give no data.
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

// A combined hex file split at its section markers. The memory lists hold the
// records of their section without an end record; the single-record sections keep
// their data record as written.
struct TCombinedSplit {
    std::vector<std::string> Flash;
    std::vector<std::string> EEPROM;
    std::vector<std::string> UserRow;
    std::vector<std::string> BootRow;
    std::optional<std::string> FuseRecord;
    std::optional<std::string> LockRecord;
    std::optional<std::string> SignatureRecord;
};

TCombinedSplit SplitCombinedHex(const std::vector<std::string>& lines);

// The record length of a data record (characters 2-3); -1 when unreadable.
int RecordLength(const std::string& record);
// The data byte at that index; -1 when the record is shorter or not hex there.
int RecordByte(const std::string& record, std::size_t index);

}  // namespace telvari
