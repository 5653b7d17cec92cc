#include <vector>

#include "core/Exceptions.h"
#include "core/UpdiFuseValues.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/timing/Clock.h"
#include "programmers/updi/SmartUPDI.h"

namespace telvari {

namespace {

// FUSE0 to FUSE9, with the lock byte FUSE10 when it locks.
constexpr std::size_t UnlockedFuseCount = 10;
constexpr std::size_t DxFuseCount = 9;
constexpr std::size_t FuseSysCfg0 = 5;
// SYSCFG0 bit 4 cleared turns the UPDI pin into another function.
constexpr std::uint8_t UpdiPinKept = 0x10;

}  // namespace

void TSmartUPDI::WriteFuseBlock(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> command{')', static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                      static_cast<std::uint8_t>(address >> 16),
                                      static_cast<std::uint8_t>(bytes.size())};
    command.insert(command.end(), bytes.begin(), bytes.end());
    WriteBytes(command);
    CheckReply();
}

void TSmartUPDI::ProgramUpdiFuses() {
    ConnectUnlessAutoProgram();
    const bool dx = Family().Dx;
    const bool unlocked = UpdiFuses.Unlocked();
    const std::size_t count = dx ? DxFuseCount : unlocked ? UnlockedFuseCount : UpdiFuseCount;
    const std::uint32_t address = dx ? UpdiDxFuseBlock : UpdiFuseBlock;
    const auto written = std::span<const std::uint8_t>(UpdiFuses.Fuse).first(count);
    WriteFuseBlock(address, written);
    Clock().WaitMicroseconds(UpdiFuseWaitUs);
    // The fuses are read back while the device can still be read: before the lock
    // key that follows them, unless the lock byte went out with them.
    UpdiFusesReadBack = unlocked ? TUpdiFuseReadBack::AllWritten
                        : dx     ? TUpdiFuseReadBack::FusesOnly
                                 : TUpdiFuseReadBack::Nothing;
    if (UpdiFusesReadBack != TUpdiFuseReadBack::Nothing) CheckFusesReadBack(address, count);
    if (dx && !unlocked) WriteLockBits(UpdiFuses[UpdiLockFuse]);
    // A locked device, or one whose UPDI pin now does something else, is
    // released so that the new fuses take effect.
    if (!unlocked) LeaveProgMode();
    if ((UpdiFuses[FuseSysCfg0] & UpdiPinKept) == 0) LeaveProgMode();
}

void TSmartUPDI::CheckFusesReadBack(std::uint32_t address, std::size_t count) {
    const bool dx = Family().Dx;
    // While the device is meant to stay open its lock byte or key is read back
    // with the fuses: a device that holds another locks at its next reset. The
    // lock byte of the families without a key follows FUSE9.
    const bool open = UpdiFuses.Unlocked();
    TUpdiFuseValues read;
    const std::size_t readCount = open && !dx ? UpdiFuseCount : count;
    ReadFuseBytes(address, std::span<std::uint8_t>(read.Fuse).first(readCount));
    for (std::size_t i = 0; i < readCount; ++i)
        if (!UpdiReadBackHolds(SelectedDevice(), i, UpdiFuses[i], read[i]))
            throw EVerifyError("Fuses: Verification Failed");
    if (!open || !dx) return;
    TDxLockKey key{};
    ReadFuseBytes(UpdiDxLockKey, key);
    if (key != DxNoLockKey) throw EVerifyError("Fuses: Verification Failed");
}

void TSmartUPDI::ReadUpdiFuses(TUpdiFuseValues& fuses) {
    EnsureProgMode();
    const bool dx = Family().Dx;
    TUpdiFuseValues read = fuses;
    const std::size_t count = dx ? DxFuseCount : UpdiFuseCount;
    PurgeFTTransmit();
    ReadFuseBlock(dx ? UpdiDxFuseBlock : UpdiFuseBlock, std::span<std::uint8_t>(read.Fuse).first(count));
    // The lock of these devices is a key of its own; FUSE9 they do not have and
    // keeps what the record held.
    if (dx) read[UpdiLockFuse] = ReadLockBits();
    fuses = read;
}

void TSmartUPDI::WriteLockBits(std::uint8_t) { WriteFuseBlock(UpdiDxLockKey, DxLockKey); }

std::uint8_t TSmartUPDI::ReadLockBits() {
    TDxLockKey key{};
    ReadFuseBlock(UpdiDxLockKey, key);
    return key[DxKeyLockByte];
}

}  // namespace telvari
