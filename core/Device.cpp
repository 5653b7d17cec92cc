#include "core/Device.h"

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
