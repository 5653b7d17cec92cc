#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuses/FuseByteBits.h"
#include "fuses/LockModes.h"

namespace telvari {

enum class TClassicFuse { Low, Ext, High };

// The values of a classic fuse editor: the low, extended and high fuse bytes and
// the lock byte, whose LB1 and LB2 bits form the lock mode. Templates are empty
// until the first Set.
class TClassicFuseModel {
public:
    // Lock letters besides LB1 and LB2 that another control of the editor handles
    // are left out of the lock byte's letters.
    explicit TClassicFuseModel(std::string_view otherLockLetters = {});

    void SetFuse(TClassicFuse fuse, std::string_view fuseTemplate, std::string_view bits);
    std::string GetFuse(TClassicFuse fuse) const;
    TFuseByteBits& Fuse(TClassicFuse fuse);
    const TFuseByteBits& Fuse(TClassicFuse fuse) const;

    // Stores the template and selects the lock mode.
    void SetLockBits(std::string_view lockTemplate, std::string_view bits);
    // Decodes through another layout; the stored template stays for the next encoding.
    void DecodeLockBitsThrough(std::string_view lockTemplate, std::string_view bits);
    // No selection counts as mode 1; lock letters besides LB1 and LB2 come from their controls.
    std::uint8_t GetLockByte() const;

    std::optional<TLockMode> LockMode() const { return lockMode_; }
    void SetLockMode(std::optional<TLockMode> mode) { lockMode_ = mode; }
    const std::string& LockTemplate() const { return lock_.Template(); }
    // The lock letters other than LB1 and LB2 (the boot lock bits of the larger devices).
    TFuseByteBits& LockLetters() { return lock_; }
    const TFuseByteBits& LockLetters() const { return lock_; }

private:
    void DecodeLockMode(std::string_view lockTemplate, std::string_view bits);

    TFuseByteBits low_;
    TFuseByteBits ext_;
    TFuseByteBits high_;
    TFuseByteBits lock_;
    std::optional<TLockMode> lockMode_ = TLockMode::NoProtection;
};

}  // namespace telvari
