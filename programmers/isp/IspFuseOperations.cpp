#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/TextHelpers.h"
#include "programmers/protocol/SmartParallel.h"
#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

constexpr const char* DefaultLockPattern = "AC??XXFF";
// The datasheets' tWD_FUSE: the wait after a fuse or lock write before the next instruction.
constexpr std::int64_t LockWriteWaitUs = 4500;
// The oldest chips give no lock write time of their own; avrdude.conf's longest
// (max_write_delay, AT90S2323 and its kin) is 20 ms.
constexpr std::int64_t LockWriteLimitUs = 20000;

const TFuseOptions& FuseOptionsOf(const TSmartParallel& link, TFuse fuse) {
    const TDeviceOptions* options = link.Device ? link.Device->OptionsForMode(link.GetHardwareId()) : nullptr;
    const TFuseOptions* found = nullptr;
    if (options) {
        switch (fuse) {
            case TFuse::Low: found = options->LowFuse ? &*options->LowFuse : nullptr; break;
            case TFuse::High: found = options->HighFuse ? &*options->HighFuse : nullptr; break;
            case TFuse::Ext: found = options->ExtFuse ? &*options->ExtFuse : nullptr; break;
        }
    }
    if (!found) throw EISPException("The selected device has no such fuse", link.HardwareName, "");
    return *found;
}

std::string_view PatternPair(std::string_view pattern, std::size_t pair) {
    return pattern.substr(std::min(2 * pair, pattern.size()), 2);
}

bool DontCare(std::string_view pattern, std::size_t pair) { return PatternPair(pattern, pair) == "XX"; }

// Pair number `pair` of an instruction pattern: the value for "??", otherwise
// the pair as hexadecimal, which makes "XX" 0x00.
std::uint8_t PatternByte(std::string_view pattern, std::size_t pair, std::uint8_t value) {
    const std::string_view text = PatternPair(pattern, pair);
    return text == "??" ? value : HexPairToByte(text);
}

// The parallel link writes and reads fuses, lock and calibration bytes at the slow clock.
std::uint8_t ReadAtSlowClock(TSmartParallel& link, const std::function<std::uint8_t()>& read) {
    link.ConnectTarget();
    link.SendParameters(true);
    const std::uint8_t value = read();
    link.SendParameters(false);
    return value;
}

void WriteFuseAtSlowClock(TSmartParallel& link, TFuse fuse, std::uint8_t value) {
    link.ConnectTarget();
    link.SendParameters(true);
    link.SendFuseWrite(fuse, value);
    link.CheckFuseReadBack(fuse, value, link.ReadFuse(fuse));
    link.SendParameters(false);
}

}  // namespace

void TSmartParallel::SendFuseWrite(TFuse fuse, std::uint8_t value) {
    const std::string& pattern = FuseOptionsOf(*this, fuse).WriteCommand;
    Send({'F', HexPairToByte(pattern), PatternByte(pattern, 1, value),
          DontCare(pattern, 3) ? std::uint8_t{0xFF} : PatternByte(pattern, 3, value)});
    CheckReply();
}

std::uint8_t TSmartParallel::SendFuseRead(TFuse fuse) {
    const std::string& pattern = FuseOptionsOf(*this, fuse).ReadCommand;
    const std::uint8_t second = DontCare(pattern, 1) ? 0xFF : HexPairToByte(PatternPair(pattern, 1));
    return Query({'f', HexPairToByte(pattern), second, 0xFF});
}

void TSmartParallel::SendLockWrite(std::uint8_t value) {
    const TDeviceOptions* options = SelectedDevice().OptionsForMode(GetHardwareId());
    const std::string pattern = options && options->LockBits ? options->LockBits->WriteCommand : DefaultLockPattern;
    // Unlike the fuse write, a don't-care pair goes out as 0x00.
    Send({'L', PatternByte(pattern, 1, value), PatternByte(pattern, 3, value)});
    CheckReply();
}

std::uint8_t TSmartParallel::ReadFuse(TFuse fuse) {
    return fuse == TFuse::High ? ReadFuseHigh() : ReadFuseLowOrExt(fuse == TFuse::Ext);
}

void TSmartParallel::CheckFuseReadBack(TFuse fuse, std::uint8_t written, std::uint8_t read) const {
    if (FuseOptionsOf(*this, fuse).ReadBackHolds(written, read)) return;
    switch (fuse) {
        case TFuse::Low: throw EVerifyError("Low Fuses: Verification Failed");
        case TFuse::Ext: throw EVerifyError("Extended Fuse: Verification Failed");
        case TFuse::High: break;
    }
    throw EVerifyError("High Fuse: Verification Failed");
}

bool TSmartParallel::LockReadBackHolds(std::uint8_t written, std::uint8_t read) const {
    const TDeviceOptions* options = SelectedDevice().OptionsForMode(GetHardwareId());
    // Every device of the table describes its lock bits; without a description
    // only the whole byte can tell.
    return options && options->LockBits ? options->LockBits->ReadBackHolds(written, read) : written == read;
}

void TSmartParallel::CheckLockReadBack(std::uint8_t written, std::uint8_t read) const {
    if (!LockReadBackHolds(written, read)) throw EVerifyError("Lockbits: Verification Failed");
}

void TSmartParallel::AwaitLockReadBack(std::uint8_t written, const std::function<std::uint8_t()>& read) {
    const std::int64_t start = Clock().NowMicroseconds();
    for (;;) {
        Clock().WaitMicroseconds(LockWriteWaitUs);
        const std::uint8_t value = read();
        if (LockReadBackHolds(written, value) || Clock().NowMicroseconds() - start >= LockWriteLimitUs) {
            CheckLockReadBack(written, value);
            return;
        }
    }
}

std::uint8_t& TSmartParallel::LastFuse(TFuse fuse) {
    switch (fuse) {
        case TFuse::Low: return LastLowFuse;
        case TFuse::Ext: return LastExtFuse;
        case TFuse::High: break;
    }
    return LastHighFuse;
}

std::uint8_t TSmartParallel::Query(std::initializer_list<std::uint8_t> command) {
    Send(command);
    const std::uint8_t answer = ReadByte();
    CheckReply();
    return answer;
}

void TSmartParallel::WriteFuseLowOrExt(std::uint8_t value, bool extended) {
    WriteFuseAtSlowClock(*this, extended ? TFuse::Ext : TFuse::Low, value);
}

void TSmartParallel::WriteFuseHigh(std::uint8_t value) { WriteFuseAtSlowClock(*this, TFuse::High, value); }

std::uint8_t TSmartParallel::ReadFuseLowOrExt(bool extended) {
    return ReadAtSlowClock(*this, [&] { return SendFuseRead(extended ? TFuse::Ext : TFuse::Low); });
}

std::uint8_t TSmartParallel::ReadFuseHigh() {
    return ReadAtSlowClock(*this, [&] { return SendFuseRead(TFuse::High); });
}

void TSmartParallel::WriteLockBits(std::uint8_t value) {
    ConnectTarget();
    SendLockWrite(value);
    // The reply only says that the write was sent: the byte is read back, at the
    // slow clock as every lock read on this link.
    AwaitLockReadBack(value, [this] {
        SendParameters(true);
        const std::uint8_t read = Query({'l'});
        SendParameters(false);
        return read;
    });
}

std::uint8_t TSmartParallel::ReadLockBits() {
    return ReadAtSlowClock(*this, [&] { return Query({'l'}); });
}

std::uint8_t TSmartParallel::ReadCalibrationByte() {
    return ReadAtSlowClock(*this, [&] { return Query({'K'}); });
}

void TSmartParallel::ReadCalibrationBytes(int count, std::string& hex) {
    ConnectTarget();
    SendParameters(true);
    for (int i = 0; i < count; ++i) {
        Query({'I', 0x38});
        Query({'I', 0x00});
        Query({'I', static_cast<std::uint8_t>(i)});
        hex += HexAddress(Query({'I', 0xFF})).substr(6);
    }
    SendParameters(false);
}

}  // namespace telvari
