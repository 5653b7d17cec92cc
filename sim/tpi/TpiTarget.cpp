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
    : spec_(std::move(spec)),
      flash_(spec_.FlashSize, 0xFF),
      config_(spec_.Configuration | static_cast<std::uint8_t>(~spec_.ConfigurationKept)),
      lock_(spec_.LockBits | static_cast<std::uint8_t>(~spec_.LockBitsKept)),
      writeBuffer_(2 * std::max<std::uint32_t>(spec_.WordsPerWrite, 1), 0xFF) {}

bool TTpiTarget::Enter(bool highVoltage) {
    session_ = !absent_ && ((config_ & ResetDisabledBit) != 0 || highVoltage);
    nvmCommand_ = NvmNoOperation;
    return session_;
}

void TTpiTarget::PowerLost() {
    session_ = false;
    nvmCommand_ = NvmNoOperation;
    std::fill(writeBuffer_.begin(), writeBuffer_.end(), 0xFF);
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
        case NvmWordWrite: {
            const std::size_t group = address < TpiConfigSection ? 2 : writeBuffer_.size();
            const std::size_t index = address % group;
            writeBuffer_[index] = value;
            if (index + 1 < group) break;
            const auto first = static_cast<std::uint16_t>(address - index);
            for (std::size_t word = 0; word < group; word += 2)
                WriteWord(static_cast<std::uint16_t>(first + word), writeBuffer_[word], writeBuffer_[word + 1]);
            std::fill(writeBuffer_.begin(), writeBuffer_.end(), 0xFF);
            break;
        }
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
        lock_ &= low | static_cast<std::uint8_t>(~spec_.LockBitsKept);
        return;
    }
    if (Locked()) return;
    if (address == TpiConfigSection) {
        config_ &= low | static_cast<std::uint8_t>(~spec_.ConfigurationKept);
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
