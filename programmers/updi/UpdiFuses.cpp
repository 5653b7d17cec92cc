#include <algorithm>
#include <array>
#include <vector>

#include "core/Exceptions.h"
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
// FUSE3 and FUSE9 name no fuse of any family, so nothing says what they read back.
constexpr std::array<std::size_t, 2> NoFuse{3, 9};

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
    if (UpdiFusesReadBack != TUpdiFuseReadBack::Nothing) CheckFusesReadBack(address, written);
    if (dx && !unlocked) WriteLockBits(UpdiFuses[UpdiLockFuse]);
    // A locked device, or one whose UPDI pin now does something else, is
    // released so that the new fuses take effect.
    if (!unlocked) LeaveProgMode();
    if ((UpdiFuses[FuseSysCfg0] & UpdiPinKept) == 0) LeaveProgMode();
}

void TSmartUPDI::CheckFusesReadBack(std::uint32_t address, std::span<const std::uint8_t> written) {
    std::vector<std::uint8_t> read(written.size());
    ReadFuseBlock(address, read);
    for (std::size_t i = 0; i < written.size(); ++i)
        if (std::find(NoFuse.begin(), NoFuse.end(), i) == NoFuse.end() && read[i] != written[i])
            throw EVerifyError("Fuses: Verification Failed");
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
