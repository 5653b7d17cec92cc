#include "sim/isp/IspTargets.h"

#include <cctype>
#include <vector>

#include "core/TextHelpers.h"
#include "sim/isp/IspFirmware.h"
#include "sim/target/ChipFuses.h"

namespace telvari::sim {

namespace {

std::string Upper(std::string_view s) {
    std::string result(s);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// The chips a device name covers, upper case: "ATmega48/P/A/PA" names ATmega48,
// ATmega48P, ATmega48A and ATmega48PA; a variant that begins with a digit takes
// the place of the number the name ends in, so "AT90PWM2/3" names AT90PWM2 and
// AT90PWM3.
std::vector<std::string> Variants(const std::string& deviceName) {
    const std::string name = Upper(deviceName);
    const auto slash = name.find('/');
    const std::string base = name.substr(0, slash);
    std::vector<std::string> variants{base};
    std::size_t start = slash;
    while (start < name.size()) {
        const auto end = std::min(name.find('/', start + 1), name.size());
        const std::string variant = name.substr(start + 1, end - start - 1);
        const bool number = !variant.empty() && std::isdigit(static_cast<unsigned char>(variant.front()));
        const std::size_t stem = number ? base.find_last_not_of("0123456789") + 1 : base.size();
        variants.push_back(base.substr(0, stem) + variant);
        start = end;
    }
    return variants;
}

// The instructions, write layout and factory value come from the device table;
// how the chip keeps and reads the byte comes from the chip's own data.
TTargetFuse FuseFrom(const std::optional<TFuseOptions>& fuse, const TChipFuseCells& cells) {
    TTargetFuse result;
    if (!fuse) return result;
    result.Present = true;
    result.WriteCommand = fuse->WriteCommand;
    result.ReadCommand = fuse->ReadCommand;
    result.WriteLayout = fuse->WriteLayout;
    result.Default = BinStrToByte(fuse->Default);
    result.Kept = cells.Kept;
    result.ReadOrder = cells.ReadOrder;
    return result;
}

}  // namespace

TAvrTargetSpec TargetSpecFromDevice(const TDevice& device) {
    TAvrTargetSpec spec;
    spec.Name = device.Name;
    if (!device.Signatures.empty()) {
        const std::string& sig = device.Signatures.front();
        for (std::size_t i = 0; i < 3 && 2 * i + 1 < sig.size(); ++i) spec.Signature[i] = HexPairToByte(sig.substr(2 * i, 2));
    }
    spec.FlashSize = static_cast<std::uint32_t>(device.FlashSize);
    spec.EepromSize = static_cast<std::uint32_t>(device.EepromSize);
    const TDeviceOptions* options = device.OptionsForMode(ModeIsp);
    if (options == nullptr && !device.Options.empty()) options = &device.Options.back();
    const auto has = [&](unsigned element) { return options != nullptr && options->Features.Contains(element); };
    spec.PagedFlash = has(8);
    spec.FlashPageSize = static_cast<std::uint32_t>(device.FlashPageSize);
    spec.EepromPageSize = has(19) ? static_cast<std::uint32_t>(device.EepromPageSize) : 0;
    spec.EchoesEnable = has(5);
    spec.ExtendedAddress = has(13);
    for (int i = 0; i < device.CalibrationBytes; ++i) spec.Calibration.push_back(static_cast<std::uint8_t>(0x9A + i));
    if (options != nullptr) {
        const auto cells = [&device](TFuseSlot slot) { return ChipFuseCells(device.Name, slot); };
        spec.LowFuse = FuseFrom(options->LowFuse, cells(TFuseSlot::Low));
        spec.LockBits = FuseFrom(options->LockBits, cells(TFuseSlot::Lock));
        spec.ExtFuse = FuseFrom(options->ExtFuse, cells(TFuseSlot::Ext));
        spec.HighFuse = FuseFrom(options->HighFuse, cells(TFuseSlot::High));
    }
    spec.FuseWriteMs = ChipFuseWriteMs(device.Name);
    // The delays the host sends are the device's own, so the target needs no longer.
    spec.EraseDelayMs = device.EraseDelay;
    spec.FlashDelayMs = device.FlashDelay;
    spec.EepromDelayMs = device.EepromDelay;
    return spec;
}

const TDevice* FindSimDevice(const std::string& name) {
    const std::string wanted = Upper(name);
    const TDeviceList& list = DeviceList();
    const TDevice* prefix = nullptr;
    std::size_t prefixLength = 0;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        for (const std::string& variant : Variants(device.Name)) {
            if (variant == wanted) return &device;
            if (wanted.starts_with(variant) && variant.size() > prefixLength) {
                prefix = &device;
                prefixLength = variant.size();
            }
        }
    }
    return prefix;
}

std::shared_ptr<TFirmwareModel> MakeIspFirmware(const std::string& deviceName) {
    const TDevice* device = FindSimDevice(deviceName);
    if (device == nullptr) return nullptr;
    return std::make_shared<TIspFirmware>(TargetSpecFromDevice(*device));
}

}  // namespace telvari::sim
