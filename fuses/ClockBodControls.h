#pragma once

#include <optional>
#include <string>

#include "fuses/FamilyControls.h"

namespace telvari {

// The low-byte controls that the editors of the older devices share: SPIEN,
// brown-out detection and level, and the clock source with its CKSEL bits. The
// clock list is indexed by the CKSEL value itself, and a CKSEL item is checked
// when its bit is programmed ('0'), as the heading over every classic editor
// says of its boxes. SPIEN is shown programmed and cannot be changed: serial
// programming is how this program reaches the device, so it is always written
// programmed.
struct TClockBodControls {
    TFamilyCheck SPIEN;
    TFamilyChoice BrownOut{true, true, {"Disabled", "Enabled"}, 0};
    TFamilyChoice BodLevel;
    TFamilyChoice ClockSource;
    TFamilyCheckList CKSEL;
};

// CKSEL, BODEN, BODLEVEL and SPIEN of a low byte, then the clock line of the CKSEL value.
void DecodeClockBod(TClockBodControls& controls, const std::string& fuseTemplate, const std::string& bits);
// The bit of a letter these controls handle, or none.
std::optional<char> EncodeClockBod(const TClockBodControls& controls, char letter);
// The low bits after the operator chose a clock line: its number is the CKSEL value.
std::string ClockChoiceBits(TClockBodControls& controls, int item, const std::string& lowBits);

}  // namespace telvari
