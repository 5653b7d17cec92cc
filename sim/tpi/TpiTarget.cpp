#include "sim/tpi/TpiTarget.h"

#include <algorithm>
#include <utility>

namespace telvari::sim {

namespace {

constexpr std::uint8_t ResetDisabledBit = 0x01;
// Lock mode 00: the Flash reads back as zeros.
constexpr std::uint8_t VerifyDisabledMask = 0x03;

}  // namespace

TTpiTarget::TTpiTarget(TTpiTargetSpec spec)
    : spec_(std::move(spec)), flash_(spec_.FlashSize, 0xFF), config_(spec_.Configuration), lock_(spec_.LockBits) {}

bool TTpiTarget::Enter(bool highVoltage) {
    session_ = !absent_ && ((config_ & ResetDisabledBit) != 0 || highVoltage);
    nvmCommand_ = NvmNoOperation;
    return session_;
}

bool TTpiTarget::InFlash(std::uint16_t address) const {
    return address >= TpiFlashStart && static_cast<std::size_t>(address - TpiFlashStart) < flash_.size();
}

std::uint8_t TTpiTarget::Load(std::uint16_t address) const {
    if (!session_) return 0xFF;
    if (InFlash(address)) return (lock_ & VerifyDisabledMask) == 0 ? 0x00 : flash_[address - TpiFlashStart];
    switch (address) {
        case TpiLockSection: return lock_;
        case TpiConfigSection: return config_;
        case TpiCalibrationSection: return spec_.Calibration;
        case TpiDeviceIdSection:
        case TpiDeviceIdSection + 1:
        case TpiDeviceIdSection + 2: return spec_.Signature[address - TpiDeviceIdSection];
        default: return address >= TpiLockSection ? 0xFF : 0x00;
    }
}

void TTpiTarget::Store(std::uint16_t address, std::uint8_t value) {
    if (!session_) return;
    switch (nvmCommand_) {
        case NvmWordWrite:
            if ((address & 1) == 0) {
                latched_ = value;
            } else {
                WriteWord(static_cast<std::uint16_t>(address - 1), latched_, value);
                latched_ = 0xFF;
            }
            break;
        case NvmChipErase:
            std::fill(flash_.begin(), flash_.end(), 0xFF);
            lock_ = 0xFF;
            break;
        case NvmSectionErase:
            EraseSection(address);
            break;
        default:
            break;
    }
}

bool TTpiTarget::Lost(std::uint16_t address) const {
    return std::find(lostWrites_.begin(), lostWrites_.end(), address) != lostWrites_.end();
}

void TTpiTarget::WriteWord(std::uint16_t address, std::uint8_t low, std::uint8_t high) {
    if (Lost(address)) return;
    // A write only clears bits; the lock bits keep the Flash and the configuration as they are.
    if (address == TpiLockSection) {
        lock_ &= low;
        return;
    }
    if (Locked()) return;
    if (address == TpiConfigSection) {
        config_ &= low;
        return;
    }
    if (!InFlash(address)) return;
    flash_[address - TpiFlashStart] &= low;
    if (InFlash(static_cast<std::uint16_t>(address + 1))) flash_[address + 1 - TpiFlashStart] &= high;
}

void TTpiTarget::EraseSection(std::uint16_t address) {
    if (Locked()) return;
    if (address >= TpiConfigSection && address < TpiCalibrationSection && !Lost(TpiConfigSection)) config_ = 0xFF;
    if (InFlash(address)) std::fill(flash_.begin(), flash_.end(), 0xFF);
}

}  // namespace telvari::sim
