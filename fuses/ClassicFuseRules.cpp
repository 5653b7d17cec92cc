/*
 * Works out which fuse and lock bytes a device offers and builds the editor's work from that: the
 * default Set operations, the summary row and the exchange with the Edit Hex dialog.
 * ClassicLayouts comes first, and its result is passed to the others, where a null pointer means
 * that the byte is missing. The layouts point into the device options and do not own them, so
 * those options must outlive them.
 */
#include "fuses/ClassicFuseRules.h"

#include "core/TextHelpers.h"
#include "fuses/FuseBitString.h"

namespace telvari {

namespace {

std::string ByteLine(const char* title, const TFuseOptions* layout, const std::string& bits) {
    return std::string(title) + (layout != nullptr ? "0x" + BinStrToHexStr(bits) : std::string("Nil"));
}

// The high four bits pick the first digit and the low four the second, so 0x3A gives "3A" and 0x05
// keeps its leading zero.
std::string HexByte(std::uint8_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    return {Digits[value >> 4], Digits[value & 0x0F]};
}

void FillField(TEditBinaryField& field, const TFuseOptions* layout, const std::string& bits) {
    field.Enabled = layout != nullptr;
    if (field.Enabled) field.Value = BinStrToByte(bits);
}

}  // namespace

const TFuseOptions* TClassicLayouts::Of(TClassicByte byte) const {
    switch (byte) {
        case TClassicByte::Low: return Low;
        case TClassicByte::Ext: return Ext;
        case TClassicByte::High: return High;
        case TClassicByte::Lock: break;
    }
    return Lock;
}

TClassicLayouts ClassicLayouts(const TDevice& device, std::uint16_t modeMask) {
    TClassicLayouts layouts;
    const TDeviceOptions* options = device.OptionsForMode(modeMask);
    // Without options for the mode all four pointers stay null; ClassicDefaults then yields only
    // the fallback lock set.
    if (options == nullptr) return layouts;
    // A fuse byte counts as present only with both its feature and its description; the lock bits
    // below need the description alone.
    if (options->Features.Contains(FeatureLowFuse) && options->LowFuse) layouts.Low = &*options->LowFuse;
    if (options->Features.Contains(FeatureExtFuse) && options->ExtFuse) layouts.Ext = &*options->ExtFuse;
    if (options->Features.Contains(FeatureHighFuse) && options->HighFuse) layouts.High = &*options->HighFuse;
    if (options->LockBits) layouts.Lock = &*options->LockBits;
    return layouts;
}

std::vector<TClassicSet> ClassicDefaults(const TClassicLayouts& layouts) {
    std::vector<TClassicSet> sets;
    for (TClassicByte byte : {TClassicByte::Low, TClassicByte::Ext, TClassicByte::High})
        if (const TFuseOptions* layout = layouts.Of(byte)) sets.push_back({byte, layout->WriteLayout, layout->Default});
    if (layouts.Lock != nullptr)
        sets.push_back({TClassicByte::Lock, layouts.Lock->WriteLayout, layouts.Lock->Default});
    else
        sets.push_back({TClassicByte::Lock, FallbackLockTemplate, FallbackLockBits});
    return sets;
}

TClassicSummary ClassicSummary(const TClassicLayouts& layouts, const TClassicValues& values) {
    TClassicSummary summary;
    summary.Low = ByteLine("Low Fuse: ", layouts.Low, values.Low);
    summary.Ext = ByteLine("Ext Fuse: ", layouts.Ext, values.Ext);
    summary.High = ByteLine("High Fuse: ", layouts.High, values.High);
    if (layouts.Lock != nullptr) summary.Lock = "Lock Bits: 0x" + HexByte(values.Lock);
    return summary;
}

void FillEditBinary(TEditBinaryValues& fields, const TClassicLayouts& layouts, const TClassicValues& values) {
    FillField(fields.Low, layouts.Low, values.Low);
    FillField(fields.High, layouts.High, values.High);
    FillField(fields.Ext, layouts.Ext, values.Ext);
    fields.Lock.Enabled = true;
    fields.Lock.Value = values.Lock;
}

std::vector<TClassicSet> ApplyEditBinary(const TEditBinaryValues& fields, const TClassicLayouts& layouts) {
    std::vector<TClassicSet> sets;
    auto apply = [&](TClassicByte byte, const TEditBinaryField& field) {
        const TFuseOptions* layout = layouts.Of(byte);
        if (layout == nullptr) return;
        // The cast keeps the low eight bits of the wider field value. With the layout 11111UT1 the
        // fixed ones are 0xF9, so an entered 0x02 becomes 0xFB and is set as 11111011.
        const auto value = static_cast<std::uint8_t>(field.Value | FixedOnesMask(layout->WriteLayout));
        sets.push_back({byte, layout->WriteLayout, ByteToBinStr(value)});
    };
    apply(TClassicByte::Low, fields.Low);
    apply(TClassicByte::High, fields.High);
    apply(TClassicByte::Ext, fields.Ext);
    apply(TClassicByte::Lock, fields.Lock);
    return sets;
}

}  // namespace telvari
