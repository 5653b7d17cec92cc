#include <array>

#include "core/TextHelpers.h"
#include "programmers/tpi/SmartTPI.h"

namespace telvari {

namespace {

constexpr std::uint8_t Low(std::uint16_t value) { return static_cast<std::uint8_t>(value); }
constexpr std::uint8_t High(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }

}  // namespace

// None of these connects: they enter programming mode when the target is out of
// it, and leave it there.

std::uint8_t TSmartTPI::ReadDataSpace(std::uint16_t address) {
    EnsureProgMode();
    return LoadDataSpace(address);
}

std::uint8_t TSmartTPI::LoadDataSpace(std::uint16_t address) {
    Send({'{', Low(address), High(address), 1});
    const std::uint8_t value = ReadByte();
    CheckReply();
    return value;
}

// The reply only says that the write was sent; each byte written is read back, so
// that a byte the part did not keep is not reported as programmed.

void TSmartTPI::WriteFuseLowOrExt(std::uint8_t value, bool) {
    EnsureProgMode();
    // The configuration byte goes out with seven zero bytes after it, as the firmware expects.
    WriteBytes(std::array<std::uint8_t, 12>{'}', Low(TpiConfigurationAddress), High(TpiConfigurationAddress), 8,
                                            value, 0, 0, 0, 0, 0, 0, 0});
    CheckReply();
    CheckFuseReadBack(TFuse::Low, value, LoadDataSpace(TpiConfigurationAddress));
}

void TSmartTPI::WriteLockBits(std::uint8_t value) {
    EnsureProgMode();
    Send({'}', Low(TpiLockBitsAddress), High(TpiLockBitsAddress), 2, value, 0xFF});
    CheckReply();
    CheckLockReadBack(value, LoadDataSpace(TpiLockBitsAddress));
}

std::uint8_t TSmartTPI::ReadFuseLowOrExt(bool) {
    LastLowFuse = ReadDataSpace(TpiConfigurationAddress);
    return LastLowFuse;
}

std::uint8_t TSmartTPI::ReadLockBits() { return ReadDataSpace(TpiLockBitsAddress); }

void TSmartTPI::ReadCalibrationBytes(int, std::string& hex) {
    hex = HexAddress(ReadDataSpace(TpiCalibrationAddress)).substr(6);
}

}  // namespace telvari
