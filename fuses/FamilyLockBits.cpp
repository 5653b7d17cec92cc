/*
 * Translates boot-lock bit pairs into list selections and builds the lock byte from the lock mode
 * and those lists. Both directions rely on the lists holding modes 1 to 4 in order, since the enum
 * values serve as item indexes.
 */
#include "fuses/FamilyLockBits.h"

#include "core/TextHelpers.h"
#include "fuses/FamilyFuseBits.h"
#include "fuses/FuseBitString.h"

namespace telvari {

namespace {

enum TBootLockMode { BootMode1, BootMode2, BootMode3, BootMode4 };

}  // namespace

void DecodeBootLock(TFamilyChoice& list, std::string_view lockTemplate, std::string_view bits,
                    TBootLockLetters letters) {
    const std::optional<char> low = BitOfLetter(lockTemplate, bits, letters.Low);
    const std::optional<char> high = BitOfLetter(lockTemplate, bits, letters.High);
    if (!low || !high) {
        list.Index = -1;
        return;
    }
    const int state = (*high == '1' ? 2 : 0) + (*low == '1' ? 1 : 0);
    // Indexed by high times two plus low: high '0' with low '1' is state 1, which is mode 4.
    static constexpr int ModeOfState[] = {BootMode3, BootMode4, BootMode2, BootMode1};
    SelectItem(list, ModeOfState[state]);
}

std::uint8_t FamilyLockByte(std::string_view lockTemplate, std::optional<TLockMode> mode,
                            std::initializer_list<TBootLockList> lists) {
    if (lockTemplate.size() != FuseBitCount) return 0xFF;
    std::string bits = EncodeLockMode(lockTemplate, mode);
    // Letters still left start unprogrammed, and the lists below then program theirs. Positions
    // are looked up in lockTemplate because bits no longer holds the letters.
    for (char& c : bits)
        if (IsFuseLetter(c)) c = '1';
    for (const TBootLockList& lock : lists) {
        if (lock.List == nullptr) continue;
        const int m = lock.List->Index;
        if (m == BootMode2 || m == BootMode3) PutLetter(bits, lockTemplate, lock.Letters.Low, '0');
        if (m == BootMode3 || m == BootMode4) PutLetter(bits, lockTemplate, lock.Letters.High, '0');
    }
    return BinStrToByte(bits);
}

}  // namespace telvari
