#include <optional>
#include <string>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/TextHelpers.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/updater/ISPUpdate.h"

namespace telvari {

namespace {

constexpr unsigned FeatureEchoedEnable = 5;
constexpr std::uint8_t EnableEcho = 0x53;
// The first attempt and 33 more: each failed one and its SCK pulse move the
// controller's shift register one bit on, so 32 of them try every bit position.
constexpr int LastEnableAttempt = 33;
constexpr int ResetPulseMs = 500;
constexpr int SckPulseMs = 2;
constexpr int EraseWaitFactor = 5;
constexpr const char* NoSuchFuse = "The selected device has no such fuse";

template <typename T>
const TFuseOptions& Present(const std::optional<T>& fuse, const std::string& kind) {
    if (!fuse) throw EISPException(NoSuchFuse, kind, "");
    return *fuse;
}

}  // namespace

const TFuseOptions& TISPUpdate::FuseOptions(TFuse fuse) const {
    const TDeviceOptions* options = Options();
    if (options == nullptr) throw EISPException(NoSuchFuse, HardwareName, "");
    switch (fuse) {
        case TFuse::Low: return Present(options->LowFuse, HardwareName);
        case TFuse::Ext: return Present(options->ExtFuse, HardwareName);
        case TFuse::High: break;
    }
    return Present(options->HighFuse, HardwareName);
}

const TFuseOptions& TISPUpdate::LockOptions() const {
    const TDeviceOptions* options = Options();
    if (options == nullptr) throw EISPException(NoSuchFuse, HardwareName, "");
    return Present(options->LockBits, HardwareName);
}

bool TISPUpdate::EnableAttempt() {
    SendBytes({0xAC, 0x53});
    const std::uint8_t echo = TransferByte(0xFF);
    SendByte(0xFF);
    return echo == EnableEcho;
}

void TISPUpdate::ResetPulse() {
    const auto reset = static_cast<std::uint8_t>(ResetPin);
    ClearPin(reset);
    SetPin(reset);
    ReadPin(reset);
    WaitMs(ResetPulseMs);
    ClearPin(reset);
    ReadPin(reset);
    WaitMs(ResetPulseMs);
}

void TISPUpdate::ConnectTarget() {
    const bool echoes = HasFeature(FeatureEchoedEnable);
    if (echoes && EnableAttempt()) {
        ProgEnabled = true;
        return;
    }
    ResetPulse();
    if (!echoes) {
        // Such a controller never echoes, so there is nothing to wait for.
        SendBytes({0xAC, 0x53, 0xFF, 0xFF});
        return;
    }
    const auto clock = static_cast<std::uint8_t>(ClockPin);
    bool echoed = false;
    for (int attempt = 0; attempt <= LastEnableAttempt; ++attempt) {
        echoed = EnableAttempt();
        if (echoed) break;
        SetPin(clock);
        ReadPin(clock);
        WaitMs(SckPulseMs);
        ClearPin(clock);
        ReadPin(clock);
        WaitMs(SckPulseMs);
    }
    ProgEnabled = echoed;
    if (!echoed) throw EISPException("Programmer Not Responding - Try Again", HardwareName, "");
}

void TISPUpdate::ReadSignature(std::string& sig) {
    std::string text;
    for (std::uint8_t i = 0; i < 3; ++i) {
        SendBytes({0x30, 0xFF, i});
        text += HexAddress(TransferByte(0xFF)).substr(6);
    }
    sig = text;
}

void TISPUpdate::ChipErase() {
    const auto reset = static_cast<std::uint8_t>(ResetPin);
    ClearPin(reset);
    ReadPin(reset);
    SendBytes({0xAC, 0x80, 0xFF, 0xFF});
    const TDeviceOptions* options = Options();
    const int eraseDelay = options ? options->Timings.EraseDelay : SelectedDevice().EraseDelay;
    WaitMs(EraseWaitFactor * eraseDelay);
}

std::uint8_t TISPUpdate::ReadFuseLowOrExt(bool extended) {
    return ReadByPattern(FuseOptions(extended ? TFuse::Ext : TFuse::Low).ReadCommand);
}

std::uint8_t TISPUpdate::ReadFuseHigh() { return ReadByPattern(FuseOptions(TFuse::High).ReadCommand); }

std::uint8_t TISPUpdate::ReadLockBits() { return ReadByPattern(LockOptions().ReadCommand); }

void TISPUpdate::WriteFuseLowOrExt(std::uint8_t value, bool extended) {
    SendCommandPattern(FuseOptions(extended ? TFuse::Ext : TFuse::Low).WriteCommand, value);
    if (ReadFuseLowOrExt(extended) == value) return;
    throw EVerifyError(extended ? "Extended Fuse: Verification Failed" : "Low Fuses: Verification Failed");
}

void TISPUpdate::WriteFuseHigh(std::uint8_t value) {
    SendCommandPattern(FuseOptions(TFuse::High).WriteCommand, value);
    const std::uint8_t read = ReadFuseHigh();
    Host->AddStatusLine("bt=" + ByteToBinStr(value) + " fs=" + ByteToBinStr(read));
    if (read != value) throw EVerifyError("High Fuse: Verification Failed");
    // The new high fuse takes effect only once the controller has been reset.
    ResetPulse();
    ConnectTarget();
}

void TISPUpdate::WriteLockBits(std::uint8_t value) {
    SendCommandPattern(LockOptions().WriteCommand, value);
    // Read back as the fuses are, so that a lock the controller did not keep fails the update.
    CheckLockReadBack(value, ReadLockBits());
}

std::uint8_t TISPUpdate::ReadCalibration(std::uint8_t index) {
    for (std::uint8_t byte : {std::uint8_t{0x38}, std::uint8_t{0xFF}, index}) TransferByte(byte, true);
    return TransferByte(0xFF);
}

std::uint8_t TISPUpdate::ReadCalibrationByte() {
    ConnectTarget();
    return ReadCalibration(0);
}

void TISPUpdate::ReadCalibrationBytes(int count, std::string& hex) {
    ConnectTarget();
    hex.clear();
    for (int i = 0; i < count; ++i) {
        ConnectTarget();
        hex += HexAddress(ReadCalibration(static_cast<std::uint8_t>(i))).substr(6);
    }
}

void TISPUpdate::RunTarget() {
    ConnectTarget();
    const auto reset = static_cast<std::uint8_t>(ResetPin);
    SetPin(reset);
    // Waits until the level has reached the pin; the level itself tells nothing more.
    ReadPin(reset);
}

}  // namespace telvari
