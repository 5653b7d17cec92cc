#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programmers/protocol/ProgrammerHost.h"

namespace telvari {

class THexList;
class TVorlaProject;

// The serial-numbering modes by their index in the dialog's mode list; None is
// the list without a selection.
enum TSerialNumMode : int { snNone = -1, snDisabled = 0, snFlash = 1, snEeprom = 2, snUserRow = 3 };

// The outcome of placing the current serial number into the images.
struct TSerialNumWrite {
    // The image the bytes went into; none when nothing was written.
    THexList* Image = nullptr;
    // The information box text when the values cannot be written; empty otherwise.
    std::string Refusal;
};

// Where and how the serial number goes into the memory images: the mode list of
// each programmer kind, the checks, the byte order and the counting on and back.
class TSerialNumbering {
public:
    explicit TSerialNumbering(const TSerialNumberValues& values) : values_(values) {}

    // The mode list the dialog offers with that programmer kind.
    static std::vector<std::string> ModeNames(const std::string& hardwareName);

    // 2, 3 or 4 bytes for the size indexes 0 to 2; 0 for any other index.
    int SizeBytes() const;
    // The number, most significant byte first; none when it does not fit the size.
    std::optional<std::vector<std::uint8_t>> Bytes() const;

    // Why the values cannot be written, as the information box says it: no EEPROM,
    // a location beyond the image, a number wider than the size. Empty when they
    // can, and for a mode without an image (disabled, none chosen).
    std::string Refusal(const TVorlaProject& project) const;
    // Writes the number into the image the mode names, leaving the bytes' status
    // alone; refused values write nothing.
    TSerialNumWrite WriteTo(TVorlaProject& project) const;

    // The numbers after and before the current one; none past 0xFFFFFFFF or below
    // 0, so that counting never wraps round to a number already used.
    std::optional<std::uint32_t> Next() const;
    std::optional<std::uint32_t> Previous() const;

    // The refusal text of a number too wide for the chosen size.
    static const char* const TooLargeText;

private:
    TSerialNumberValues values_;
};

}  // namespace telvari
