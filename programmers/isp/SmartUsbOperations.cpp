#include "core/TextHelpers.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

constexpr std::int64_t FuseWriteWaitUs = 50000;

// The window connects before its fuse read and relies on an earlier connection
// for its fuse write; the target may have left programming mode since, or
// another board be on the cable.
void WriteUsbFuse(TSmartUSB& usb, TFuse fuse, std::uint8_t value) {
    usb.EnsureProgMode();
    usb.SendFuseWrite(fuse, value);
    Clock().WaitMicroseconds(FuseWriteWaitUs);
    usb.CheckFuseReadBack(fuse, value, usb.SendFuseRead(fuse));
    usb.LastFuse(fuse) = value;
}

std::uint8_t ReadUsbFuse(TSmartUSB& usb, TFuse fuse) {
    usb.EnsureProgMode();
    const std::uint8_t value = usb.SendFuseRead(fuse);
    usb.LastFuse(fuse) = value;
    return value;
}

}  // namespace

void TSmartUSB::ProgramFlash(THexList& buffer) { ProgramFlashWith(buffer, TPageAddress::WordAddress); }

void TSmartUSB::ProgramEEPROM(THexList& buffer) { ProgramEEPROMWith(buffer, "Load a File or Enter Data"); }

void TSmartUSB::WriteFuseLowOrExt(std::uint8_t value, bool extended) {
    WriteUsbFuse(*this, extended ? TFuse::Ext : TFuse::Low, value);
}

void TSmartUSB::WriteFuseHigh(std::uint8_t value) { WriteUsbFuse(*this, TFuse::High, value); }

std::uint8_t TSmartUSB::ReadFuseLowOrExt(bool extended) {
    return ReadUsbFuse(*this, extended ? TFuse::Ext : TFuse::Low);
}

std::uint8_t TSmartUSB::ReadFuseHigh() { return ReadUsbFuse(*this, TFuse::High); }

void TSmartUSB::WriteLockBits(std::uint8_t value) {
    ConnectTarget();
    SendLockWrite(value);
    LastLockByte = value;
    // The reply only says that the write was sent; the byte is read back.
    AwaitLockReadBack(value, [this] { return Query({'l'}); });
}

std::uint8_t TSmartUSB::ReadLockBits() {
    ConnectTarget();
    LastLockByte = Query({'l'});
    return LastLockByte;
}

std::uint8_t TSmartUSB::ReadCalibrationByte() {
    ConnectTarget();
    return Query({'K', 0});
}

void TSmartUSB::ReadCalibrationBytes(int count, std::string& hex) {
    ConnectTarget();
    for (int i = 0; i < count; ++i) hex += HexAddress(Query({'K', static_cast<std::uint8_t>(i)})).substr(6);
}

}  // namespace telvari
