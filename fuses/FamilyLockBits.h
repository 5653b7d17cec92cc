#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "fuses/FamilyControls.h"
#include "fuses/LockModes.h"

namespace telvari {

// The boot-lock letters of the larger devices: BLB01 (V) and BLB02 (W) guard the
// application section, BLB11 (X) and BLB12 (Y) the boot loader.
struct TBootLockLetters {
    char Low;
    char High;
};
inline constexpr TBootLockLetters BootLockApplication{'V', 'W'};
inline constexpr TBootLockLetters BootLockLoader{'X', 'Y'};

// Selects the boot-lock mode of a list with the items of modes 1 to 4 from the
// pair (high, low): 11 mode 1, 10 mode 2, 00 mode 3, 01 mode 4. A bit string
// that cannot be read leaves nothing selected.
void DecodeBootLock(TFamilyChoice& list, std::string_view lockTemplate, std::string_view bits,
                    TBootLockLetters letters);

// The lock byte: LB1 and LB2 from the lock mode, each boot-lock list given its
// letters programmed by its mode (none for a list that is not applied or has
// nothing selected), every other letter unprogrammed. A template that is not
// eight characters gives 0xFF: no lock bit of it is known.
struct TBootLockList {
    const TFamilyChoice* List;
    TBootLockLetters Letters;
};
std::uint8_t FamilyLockByte(std::string_view lockTemplate, std::optional<TLockMode> mode,
                            std::initializer_list<TBootLockList> lists);

}  // namespace telvari
