#include "core/Device.h"

#include "core/TextHelpers.h"

namespace telvari {

TDevice::TDevice(std::string name, std::uint16_t modeMask, std::int32_t calibrationBytes, std::int32_t flashSize,
                 std::int32_t eepromSize, std::vector<TDeviceOptions> options)
    : FlashSize(flashSize),
      EepromSize(eepromSize),
      Name(std::move(name)),
      ModeMask(modeMask),
      CalibrationBytes(calibrationBytes),
      Options(std::move(options)) {
    if (!Options.empty()) {
        const TTimings& first = Options.front().Timings;
        FlashDelay = first.FlashDelay;
        EepromDelay = first.EepromDelay;
        EraseDelay = first.EraseDelay;
    }
}

bool TFuseOptions::ReadBackHolds(std::uint8_t written, std::uint8_t read) const {
    constexpr std::size_t Bits = 8;
    for (std::size_t pos = 0; pos < WriteLayout.size() && pos < Bits; ++pos) {
        const char name = WriteLayout[pos];
        if (name == '0' || name == '1') continue;
        // Only the write layout's letters are looked up: an 'x' that a read layout
        // leaves undefined is never among them, unless the write layout names a
        // bit 'x', which the read then shows under the same letter.
        const std::size_t at = ReadLayout.find(name);
        if (at == std::string::npos || at >= Bits) continue;
        if (BitIsSet(static_cast<unsigned>(Bits - 1 - pos), written) !=
            BitIsSet(static_cast<unsigned>(Bits - 1 - at), read))
            return false;
    }
    return true;
}

const TDeviceOptions* TDevice::OptionsForMode(std::uint16_t mask) const {
    const TDeviceOptions* found = nullptr;
    for (const TDeviceOptions& options : Options)
        if ((options.ModeMask & mask) != 0) found = &options;
    return found;
}

bool TDevice::HasFeature(std::uint16_t mask, unsigned element) const {
    const TDeviceOptions* options = OptionsForMode(mask);
    return options != nullptr && options->Features.Contains(element);
}

bool TDevice::HasSignature(std::string_view signature) const {
    for (const std::string& s : Signatures)
        if (s == signature) return true;
    return false;
}

std::string TDevice::GetSignatureText() const {
    std::string text;
    for (const std::string& s : Signatures) {
        if (!text.empty()) text += '-';
        text += s;
    }
    return text;
}

}  // namespace telvari
