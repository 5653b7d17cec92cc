#include "core/UpdiFuseValues.h"

#include "core/Device.h"
#include "core/TextHelpers.h"

namespace telvari {

TUpdiFuseValues UpdiFactoryFuses(const TDevice& device) {
    TUpdiFuseValues fuses;
    // The device table keeps the three bytes as hexadecimal texts in the places
    // of a classic low fuse's description.
    if (const TDeviceOptions* options = device.OptionsForMode(ModeUpdi); options != nullptr && options->LowFuse) {
        fuses[2] = HexPairToByte(options->LowFuse->WriteCommand);
        fuses[5] = HexPairToByte(options->LowFuse->ReadCommand);
        fuses[6] = HexPairToByte(options->LowFuse->Default);
    }
    fuses[9] = 0xFF;
    fuses[UpdiLockFuse] = UpdiUnlocked;
    return fuses;
}

bool UpdiReadBackHolds(const TDevice& device, std::size_t fuse, std::uint8_t written, std::uint8_t read) {
    if (fuse == UpdiLockFuse) return UpdiLockOpen(written) == UpdiLockOpen(read);
    return ((written ^ read) & UpdiFuseBits(device)[fuse]) == 0;
}

}  // namespace telvari
