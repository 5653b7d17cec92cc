#include "sim/tpi/TpiTargets.h"

#include "core/TextHelpers.h"
#include "sim/isp/IspTargets.h"
#include "sim/target/ChipFuses.h"
#include "sim/tpi/TpiFirmware.h"

namespace telvari::sim {

namespace {

// The ATtiny20 writes its Flash two words at a time, the ATtiny40 four; the
// other TPI chips one.
std::uint32_t WordsPerWrite(const std::string& name) {
    if (name == "ATtiny20") return 2;
    if (name == "ATtiny40") return 4;
    return 1;
}

}  // namespace

TTpiTargetSpec TpiTargetSpecFromDevice(const TDevice& device) {
    TTpiTargetSpec spec;
    spec.Name = device.Name;
    spec.Signature = TargetSpecFromDevice(device).Signature;
    spec.FlashSize = static_cast<std::uint32_t>(device.FlashSize);
    spec.WordsPerWrite = WordsPerWrite(device.Name);
    if (const TDeviceOptions* options = device.OptionsForMode(ModeTpi)) {
        if (options->LowFuse) spec.Configuration = BinStrToByte(options->LowFuse->Default);
        if (options->LockBits) spec.LockBits = BinStrToByte(options->LockBits->Default);
    }
    spec.ConfigurationKept = ChipFuseCells(device.Name, TFuseSlot::Low).Kept;
    spec.LockBitsKept = ChipFuseCells(device.Name, TFuseSlot::Lock).Kept;
    return spec;
}

std::shared_ptr<TFirmwareModel> MakeTpiFirmware(const std::string& deviceName) {
    const TDevice* device = FindSimDevice(deviceName);
    if (device == nullptr) return nullptr;
    auto firmware = std::make_shared<TTpiFirmware>(TpiTargetSpecFromDevice(*device));
    if ((device->ModeMask & ModeTpi) == 0) firmware->Target().SetAbsent(true);
    return firmware;
}

}  // namespace telvari::sim
