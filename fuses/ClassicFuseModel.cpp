/*
 * Keeps the low, extended, high and lock bytes of an editor and turns them to and from bit text.
 * Each Set stores a template that the matching Get encodes through later, so a Set must come
 * before a useful Get. The lock byte is split: LB1 and LB2 live in lockMode_, the remaining
 * letters in lock_, and GetLockByte joins the two.
 */
#include "fuses/ClassicFuseModel.h"

#include "core/TextHelpers.h"
#include "fuses/FuseBitString.h"

namespace telvari {

TClassicFuseModel::TClassicFuseModel(std::string_view otherLockLetters)
    : lock_(std::string{LockLetterLB1, LockLetterLB2} + std::string(otherLockLetters)) {}

TFuseByteBits& TClassicFuseModel::Fuse(TClassicFuse fuse) {
    switch (fuse) {
        case TClassicFuse::Low: return low_;
        case TClassicFuse::Ext: return ext_;
        case TClassicFuse::High: break;
    }
    return high_;
}

// The cast lets both overloads share one switch. The other overload changes no member, and its
// result becomes const again here.
const TFuseByteBits& TClassicFuseModel::Fuse(TClassicFuse fuse) const {
    return const_cast<TClassicFuseModel*>(this)->Fuse(fuse);
}

void TClassicFuseModel::SetFuse(TClassicFuse fuse, std::string_view fuseTemplate, std::string_view bits) {
    Fuse(fuse).Set(fuseTemplate, bits);
}

std::string TClassicFuseModel::GetFuse(TClassicFuse fuse) const { return Fuse(fuse).Encode(); }

void TClassicFuseModel::SetLockBits(std::string_view lockTemplate, std::string_view bits) {
    lock_.Set(lockTemplate, bits);
    DecodeLockMode(lockTemplate, bits);
}

void TClassicFuseModel::DecodeLockBitsThrough(std::string_view lockTemplate, std::string_view bits) {
    lock_.DecodeThrough(lockTemplate, bits);
    DecodeLockMode(lockTemplate, bits);
}

void TClassicFuseModel::DecodeLockMode(std::string_view lockTemplate, std::string_view bits) {
    const TLockDecode decode = telvari::DecodeLockMode(lockTemplate, bits);
    switch (decode.Action) {
        case TLockDecode::TAction::Select: lockMode_ = decode.Mode; break;
        case TLockDecode::TAction::Clear: lockMode_.reset(); break;
        // An earlier selection survives this decode, so the mode can be older than the bits just
        // given.
        case TLockDecode::TAction::Keep: break;
    }
}

std::uint8_t TClassicFuseModel::GetLockByte() const {
    // Without a whole template no lock bit is known, and reading the missing
    // positions as programmed would lock the device.
    if (lock_.Template().size() != FuseBitCount) return 0xFF;
    return BinStrToByte(EncodeLockMode(lock_.Encode(), lockMode_));
}

}  // namespace telvari
