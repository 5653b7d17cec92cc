#include "sim/isp/IspTargets.h"

#include <cctype>

#include "core/TextHelpers.h"
#include "sim/isp/IspFirmware.h"

namespace telvari::sim {

namespace {

std::string Upper(std::string_view s) {
    std::string result(s);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// "ATmega48/P/A/PA" names ATmega48, ATmega48P, ATmega48A and ATmega48PA.
bool NamesVariant(const std::string& deviceName, const std::string& wanted) {
    const std::string name = Upper(deviceName);
    const auto slash = name.find('/');
    if (slash == std::string::npos) return name == wanted;
    const std::string base = name.substr(0, slash);
    if (wanted == base) return true;
    std::size_t start = slash + 1;
    while (start <= name.size()) {
        const auto end = std::min(name.find('/', start), name.size());
        if (wanted == base + name.substr(start, end - start)) return true;
        start = end + 1;
    }
    return false;
}

TTargetFuse FuseFrom(const std::optional<TFuseOptions>& fuse) {
    TTargetFuse result;
    if (!fuse) return result;
    result.Present = true;
    result.WriteCommand = fuse->WriteCommand;
    result.ReadCommand = fuse->ReadCommand;
    result.WriteLayout = fuse->WriteLayout;
    result.ReadLayout = fuse->ReadLayout;
    result.Default = BinStrToByte(fuse->Default);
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
        spec.LowFuse = FuseFrom(options->LowFuse);
        spec.LockBits = FuseFrom(options->LockBits);
        spec.ExtFuse = FuseFrom(options->ExtFuse);
        spec.HighFuse = FuseFrom(options->HighFuse);
    }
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
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        if (NamesVariant(device.Name, wanted)) return &device;
        const std::string upper = Upper(device.Name);
        if (upper.find('/') == std::string::npos && wanted.starts_with(upper) &&
            (prefix == nullptr || upper.size() > prefix->Name.size()))
            prefix = &device;
    }
    return prefix;
}

std::shared_ptr<TFirmwareModel> MakeIspFirmware(const std::string& deviceName) {
    const TDevice* device = FindSimDevice(deviceName);
    if (device == nullptr) return nullptr;
    return std::make_shared<TIspFirmware>(TargetSpecFromDevice(*device));
}

}  // namespace telvari::sim
