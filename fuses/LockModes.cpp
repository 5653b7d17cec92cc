#include "fuses/LockModes.h"

#include "fuses/FuseBitString.h"

namespace telvari {

TLockDecode DecodeLockMode(std::string_view lockTemplate, std::string_view bits) {
    const std::optional<char> lb1 = BitOfLetter(lockTemplate, bits, LockLetterLB1);
    const std::optional<char> lb2 = BitOfLetter(lockTemplate, bits, LockLetterLB2);
    if (!lb1 || !lb2) return {TLockDecode::TAction::Clear, TLockMode::NoProtection};
    const int state = (*lb1 == '1' ? 1 : 0) + (*lb2 == '1' ? 2 : 0);
    switch (state) {
        case 3: return {TLockDecode::TAction::Select, TLockMode::NoProtection};
        case 2: return {TLockDecode::TAction::Select, TLockMode::NoFurtherWrites};
        case 0: return {TLockDecode::TAction::Select, TLockMode::NoFurtherReadsOrWrites};
        default: return {TLockDecode::TAction::Keep, TLockMode::NoProtection};
    }
}

std::string EncodeLockMode(std::string_view lockTemplate, std::optional<TLockMode> mode) {
    const TLockMode m = mode.value_or(TLockMode::NoProtection);
    std::string bits(lockTemplate);
    PutLetter(bits, lockTemplate, LockLetterLB1, m == TLockMode::NoProtection ? '1' : '0');
    PutLetter(bits, lockTemplate, LockLetterLB2, m == TLockMode::NoFurtherReadsOrWrites ? '0' : '1');
    return bits;
}

}  // namespace telvari
