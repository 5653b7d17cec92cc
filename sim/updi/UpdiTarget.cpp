#include "sim/updi/UpdiTarget.h"

#include <algorithm>

#include "core/Device.h"
#include "core/TextHelpers.h"
#include "core/UserRow.h"

namespace telvari::sim {

namespace {

// The lock key's "no lock" value 0x5CC5C55C and a locking value, low byte first.
constexpr std::array<std::uint8_t, 4> OpenKey{0x5C, 0xC5, 0xC5, 0x5C};
constexpr std::array<std::uint8_t, 4> ClosedKey{0xA3, 0x3A, 0x3A, 0xA3};
constexpr std::uint8_t OpenLockByte = 0xC5;
constexpr std::uint8_t OpenLockByteAlt = 0x5C;
constexpr std::size_t LockByte = 10;

enum class TFamily { Tiny, Mega0, Dx, Ea, Eb };

TFamily FamilyOf(const TDevice& device) {
    const auto has = [&device](unsigned element) { return device.HasFeature(ModeUpdi, element); };
    if (has(32)) return TFamily::Mega0;
    if (has(46)) return TFamily::Eb;
    if (has(42)) return TFamily::Ea;
    if (has(35)) return TFamily::Dx;
    return TFamily::Tiny;
}

std::uint8_t HexByte(const std::string& text) { return text.size() == 2 ? HexPairToByte(text) : 0; }

}  // namespace

TUpdiTargetSpec UpdiTargetSpecFromDevice(const TDevice& device) {
    TUpdiTargetSpec spec;
    spec.Name = device.Name;
    if (!device.Signatures.empty())
        for (std::size_t i = 0; i < 3; ++i) spec.Signature[i] = HexPairToByte(device.Signatures.front().substr(2 * i, 2));
    spec.FlashSize = static_cast<std::uint32_t>(device.FlashSize);
    spec.FlashPageSize = static_cast<std::uint32_t>(device.FlashPageSize);
    spec.EepromSize = static_cast<std::uint32_t>(device.EepromSize);
    spec.UserRowSize = UserRowSize(device);
    spec.FuseDefaults[LockByte] = OpenLockByte;
    if (const TDeviceOptions* options = device.OptionsForMode(ModeUpdi); options && options->LowFuse) {
        spec.FuseDefaults[2] = HexByte(options->LowFuse->WriteCommand);
        spec.FuseDefaults[5] = HexByte(options->LowFuse->ReadCommand);
        spec.FuseDefaults[6] = HexByte(options->LowFuse->Default);
    }
    const TFamily family = FamilyOf(device);
    switch (family) {
        case TFamily::Tiny:
        case TFamily::Mega0:
            spec.FlashBase = family == TFamily::Mega0 ? 0x4000 : 0x8000;
            spec.EraseWriteModes = {4};
            // SYSCFG0 bit 2 is reserved; the chip reads it as 1, so that a written
            // 0xC9 reads back 0xCD (arduino/ArduinoCore-megaavr#119).
            if (family == TFamily::Mega0) spec.FuseBitsReadingOne[5] = 0x04;
            break;
        case TFamily::Dx:
        case TFamily::Ea:
        case TFamily::Eb:
            spec.FlashBase = 0x800000;
            spec.FuseBase = 0x1050;
            spec.FuseCount = 9;
            spec.LockKeyBase = 0x1040;
            spec.UserRowBase = 0x1080;
            // The plain write (2) only clears bits: Flash is erased first, the User Row page by page.
            spec.EraseWriteModes = family == TFamily::Dx ? std::vector<std::uint8_t>{18}
                                                         : std::vector<std::uint8_t>{15, 31};
            break;
    }
    if (family == TFamily::Eb) {
        spec.SignatureAddress = 0x1080;
        spec.UserRowBase = 0x1200;
        spec.BootRowBase = 0x1100;
        spec.BootRowSize = 64;
    }
    return spec;
}

TUpdiTarget::TUpdiTarget(TUpdiTargetSpec spec)
    : spec_(std::move(spec)),
      flash_(spec_.FlashSize, 0xFF),
      eeprom_(spec_.EepromSize, 0xFF),
      userRow_(spec_.UserRowSize, 0xFF),
      bootRow_(spec_.BootRowSize, 0xFF),
      fuses_(spec_.FuseDefaults.begin(), spec_.FuseDefaults.begin() + spec_.FuseCount),
      signature_(spec_.Signature) {
    if (spec_.LockKeyBase != 0) lockKey_.assign(OpenKey.begin(), OpenKey.end());
    regions_ = Regions();
}

std::vector<TUpdiTarget::TRegion> TUpdiTarget::Regions() {
    std::vector<TRegion> regions{
        {TRegion::Memory, spec_.FlashBase, &flash_, spec_.FlashPageSize},
        {TRegion::Memory, spec_.EepromBase, &eeprom_, 0},
        {TRegion::Memory, spec_.UserRowBase, &userRow_, spec_.UserRowSize},
        {TRegion::Fuse, spec_.FuseBase, &fuses_, 0},
        {TRegion::Fixed, spec_.SignatureAddress, nullptr, 0},
    };
    if (spec_.BootRowSize != 0) regions.push_back({TRegion::Memory, spec_.BootRowBase, &bootRow_, spec_.BootRowSize});
    if (spec_.LockKeyBase != 0) regions.push_back({TRegion::Fuse, spec_.LockKeyBase, &lockKey_, 0});
    return regions;
}

const TUpdiTarget::TRegion* TUpdiTarget::RegionOf(std::uint32_t address, std::uint32_t count) const {
    for (const TRegion& region : regions_) {
        const std::size_t size = region.Bytes ? region.Bytes->size() : signature_.size();
        if (address >= region.Base && address - region.Base + std::size_t{count} <= size) return &region;
    }
    return nullptr;
}

bool TUpdiTarget::Locked() const {
    if (spec_.LockKeyBase != 0) return !std::equal(lockKey_.begin(), lockKey_.end(), OpenKey.begin());
    const std::uint8_t lock = fuses_.size() > LockByte ? fuses_[LockByte] : OpenLockByte;
    return lock != OpenLockByte && lock != OpenLockByteAlt;
}

void TUpdiTarget::Lock() {
    if (spec_.LockKeyBase != 0)
        lockKey_.assign(ClosedKey.begin(), ClosedKey.end());
    else
        fuses_[LockByte] = ClosedKey[1];
}

void TUpdiTarget::ChipErase() {
    std::fill(flash_.begin(), flash_.end(), 0xFF);
    std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
    if (spec_.LockKeyBase != 0)
        lockKey_.assign(OpenKey.begin(), OpenKey.end());
    else
        fuses_[LockByte] = OpenLockByte;
}

std::uint8_t TUpdiTarget::Read(std::uint32_t address) const {
    const TRegion* region = RegionOf(address, 1);
    if (region == nullptr) return 0xFF;
    const std::uint32_t at = address - region->Base;
    return region->Bytes ? (*region->Bytes)[at] : signature_[at];
}

bool TUpdiTarget::InFlash(std::uint32_t address, std::uint32_t count) const {
    const TRegion* region = RegionOf(address, count);
    return region != nullptr && region->Bytes == &flash_;
}

bool TUpdiTarget::WritePage(std::uint32_t address, std::uint8_t mode, const std::vector<std::uint8_t>& data) {
    const TRegion* region = RegionOf(address, static_cast<std::uint32_t>(data.size()));
    if (region == nullptr || region->Kind != TRegion::Memory) return false;
    const bool erases = std::find(spec_.EraseWriteModes.begin(), spec_.EraseWriteModes.end(), mode) !=
                        spec_.EraseWriteModes.end();
    auto at = region->Bytes->begin() + (address - region->Base);
    for (std::uint8_t value : data) {
        *at = erases ? value : static_cast<std::uint8_t>(*at & value);
        ++at;
    }
    return true;
}

bool TUpdiTarget::WriteFuses(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    const TRegion* region = RegionOf(address, static_cast<std::uint32_t>(data.size()));
    if (region == nullptr || region->Kind != TRegion::Fuse) return false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto at = address + static_cast<std::uint32_t>(i);
        if (std::find(lostWrites_.begin(), lostWrites_.end(), at) != lostWrites_.end()) continue;
        const std::uint32_t offset = at - region->Base;
        const bool fuse = region->Bytes == &fuses_ && offset < spec_.FuseBitsReadingOne.size();
        (*region->Bytes)[offset] = data[i] | (fuse ? spec_.FuseBitsReadingOne[offset] : std::uint8_t{0});
    }
    return true;
}

bool TUpdiTarget::ErasePage(std::uint32_t address) {
    const TRegion* region = RegionOf(address, 1);
    if (region == nullptr || region->Kind != TRegion::Memory || region->PageSize == 0) return false;
    const std::uint32_t start = (address - region->Base) / region->PageSize * region->PageSize;
    auto first = region->Bytes->begin() + start;
    std::fill(first, first + std::min<std::size_t>(region->PageSize, region->Bytes->size() - start), 0xFF);
    return true;
}

}  // namespace telvari::sim
