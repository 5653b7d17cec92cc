#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Device.h"
#include "fuses/ClassicFuseModel.h"

namespace telvari {

// Feature elements naming the classic fuse bytes a device has.
inline constexpr unsigned FeatureLowFuse = 2;
inline constexpr unsigned FeatureExtFuse = 9;
inline constexpr unsigned FeatureHighFuse = 11;

// Lock layout and bits used for a device without a lock description.
inline constexpr const char* FallbackLockTemplate = "11111UT1";
inline constexpr const char* FallbackLockBits = "11111111";

enum class TClassicByte { Low, Ext, High, Lock };

// The write descriptions of the bytes a device has for a programmer kind; none
// for a byte it lacks.
struct TClassicLayouts {
    const TFuseOptions* Low = nullptr;
    const TFuseOptions* Ext = nullptr;
    const TFuseOptions* High = nullptr;
    const TFuseOptions* Lock = nullptr;

    const TFuseOptions* Of(TClassicByte byte) const;
};
TClassicLayouts ClassicLayouts(const TDevice& device, std::uint16_t modeMask);

// One Set operation an editor runs.
struct TClassicSet {
    TClassicByte Byte;
    std::string Template;
    std::string Bits;
};

// Low, extended and high (those present) with their factory defaults, then the lock.
std::vector<TClassicSet> ClassicDefaults(const TClassicLayouts& layouts);

// The summary row.
struct TClassicSummary {
    std::string Low;
    std::string Ext;
    std::string High;
    // None leaves the label as it was.
    std::optional<std::string> Lock;
};
// The Get results are taken only for the bytes present.
struct TClassicValues {
    std::string Low;
    std::string Ext;
    std::string High;
    std::uint8_t Lock = 0xFF;
};
TClassicSummary ClassicSummary(const TClassicLayouts& layouts, const TClassicValues& values);

// The Edit Hex dialog's fields: a disabled field keeps its last value.
struct TEditBinaryField {
    bool Enabled = false;
    std::uint32_t Value = 0;
};
struct TEditBinaryValues {
    TEditBinaryField Low;
    TEditBinaryField High;
    TEditBinaryField Ext;
    TEditBinaryField Lock{true, 0};
};
// Fills the fields from the editor's values; disabled fields keep what they held.
void FillEditBinary(TEditBinaryValues& fields, const TClassicLayouts& layouts, const TClassicValues& values);
// The Set operations of an accepted dialog, in the order low, high, extended, lock:
// each value with the template's fixed ones forced, as eight binary digits.
std::vector<TClassicSet> ApplyEditBinary(const TEditBinaryValues& fields, const TClassicLayouts& layouts);

}  // namespace telvari
