#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "programmers/jtag/AvrJtag.h"
#include "programmers/jtag/SmartJTAG.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/timing/ThreadPriority.h"

namespace telvari {

namespace {

// Parts that read a Flash page exactly, without a leading byte to drop.
constexpr unsigned FeatureExactPageRead = 14;
constexpr std::uint32_t EepromWriteBlock = 4;
constexpr std::uint32_t EepromReadBlock = 64;
constexpr int MaxFlashFailureLines = 20;

// count bytes of the image from offset; an image too short raises as THexList does.
std::span<const std::uint8_t> ImageBytes(const THexList& image, std::uint32_t offset, std::uint32_t count) {
    if (count != 0) (void)image.GetValue(offset + count - 1);
    return image.Values().subspan(offset, count);
}

bool Blank(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

std::string FailureLine(std::uint32_t address, std::uint8_t read, std::uint8_t expected) {
    char text[80];
    std::snprintf(text, sizeof text, "Verify Failed at %04Xh: Read %02Xh - Should have been %02Xh", address, read,
                  expected);
    return text;
}

// Marks each compared byte and counts the differences; lines go to the status
// list while lineLimit allows (negative: no limit).
class TComparison {
public:
    TComparison(THexList& image, TProgrammerHost& host, int lineLimit)
        : image_(image), host_(host), lineLimit_(lineLimit) {}

    void Compare(std::uint32_t address, std::span<const std::uint8_t> read) {
        for (std::uint32_t i = 0; i < read.size(); ++i) {
            const std::uint8_t expected = image_.GetValue(address + i);
            if (read[i] == expected) {
                image_.SetStatus(address + i, ps_verified);
                continue;
            }
            image_.SetStatus(address + i, ps_failed);
            if (lineLimit_ < 0 || Differences < lineLimit_)
                host_.AddStatusLine(FailureLine(address + i, read[i], expected));
            ++Differences;
        }
    }

    int Differences = 0;

private:
    THexList& image_;
    TProgrammerHost& host_;
    int lineLimit_;
};

}  // namespace

void TSmartJTAG::ConnectUnlessAutoProgram() {
    if (!InAutoProgram) ConnectTarget();
}

void TSmartJTAG::LeaveUnlessAutoProgram() {
    if (!InAutoProgram) LeaveProgMode();
}

void TSmartJTAG::EnterForFuses() {
    if (InAutoProgram) {
        EnterProgMode();
        return;
    }
    // Between two operations by hand the board may have changed, which only the
    // chip itself tells: the connect enters afresh and judges its signature.
    InProgMode = false;
    ConnectTarget();
}

void TSmartJTAG::ChipErase() {
    ConnectUnlessAutoProgram();
    AVRJTAG().ChipErase();
    LeaveUnlessAutoProgram();
}

std::uint8_t TSmartJTAG::ReadFuseLowOrExt(bool extended) {
    EnterForFuses();
    const std::uint8_t value = extended ? AVRJTAG().ReadExtendedFuse() : AVRJTAG().ReadLowFuse();
    LeaveUnlessAutoProgram();
    return value;
}

std::uint8_t TSmartJTAG::ReadFuseHigh() {
    EnterForFuses();
    const std::uint8_t value = AVRJTAG().ReadHighFuse();
    LeaveUnlessAutoProgram();
    return value;
}

// The poll only says that the write is over; each byte written is read back, so
// that a byte the part did not keep is not reported as programmed.
void TSmartJTAG::WriteFuseLowOrExt(std::uint8_t value, bool extended) {
    EnterForFuses();
    if (extended) {
        AVRJTAG().WriteExtendedFuse(value);
        CheckFuseReadBack(TFuse::Ext, value, AVRJTAG().ReadExtendedFuse());
    } else {
        AVRJTAG().WriteLowFuse(value);
        CheckFuseReadBack(TFuse::Low, value, AVRJTAG().ReadLowFuse());
    }
    LeaveUnlessAutoProgram();
}

void TSmartJTAG::WriteFuseHigh(std::uint8_t value) {
    EnterForFuses();
    AVRJTAG().WriteHighFuse(value);
    CheckFuseReadBack(TFuse::High, value, AVRJTAG().ReadHighFuse());
    LeaveUnlessAutoProgram();
}

std::uint8_t TSmartJTAG::ReadLockBits() {
    ConnectUnlessAutoProgram();
    const std::uint8_t value = AVRJTAG().ReadLockBits();
    LeaveUnlessAutoProgram();
    return value;
}

void TSmartJTAG::WriteLockBits(std::uint8_t value) {
    ConnectUnlessAutoProgram();
    AVRJTAG().WriteLockBits(value);
    CheckLockReadBack(value, AVRJTAG().ReadLockBits());
    LeaveUnlessAutoProgram();
}

std::uint8_t TSmartJTAG::ReadCalibrationByte() {
    ConnectUnlessAutoProgram();
    const std::uint8_t value = AVRJTAG().ReadCalibrationByte(std::uint8_t{0});
    LeaveUnlessAutoProgram();
    return value;
}

void TSmartJTAG::ReadCalibrationBytes(int count, std::string& hex) {
    ConnectTarget();
    for (int i = 0; i < count; ++i) {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", AVRJTAG().ReadCalibrationByte(static_cast<std::uint8_t>(i)));
        hex += text;
    }
    LeaveUnlessAutoProgram();
}

void TSmartJTAG::ProgramFlash(THexList& buffer) {
    ConnectUnlessAutoProgram();
    const TDevice& device = SelectedDevice();
    const auto pageSize = static_cast<std::uint32_t>(device.FlashPageSize);
    const std::uint32_t pages = static_cast<std::uint32_t>(device.FlashSize) / pageSize;
    int dataPages = 0;
    for (std::uint32_t p = 0; p < pages; ++p)
        if (!Blank(ImageBytes(buffer, p * pageSize, pageSize))) ++dataPages;
    DoProgress(0, dataPages);
    AVRJTAG().EnterFlashWrite();
    int written = 0;
    for (std::uint32_t p = 0; p < pages; ++p) {
        const auto page = ImageBytes(buffer, p * pageSize, pageSize);
        if (Blank(page)) continue;
        AVRJTAG().WriteFlashPage(p, static_cast<std::uint16_t>(pageSize), page);
        DoProgress(++written, dataPages);
    }
    LeaveUnlessAutoProgram();
}

void TSmartJTAG::ReadFlash(THexList& buffer) {
    ConnectUnlessAutoProgram();
    const TDevice& device = SelectedDevice();
    const auto pageSize = static_cast<std::uint32_t>(device.FlashPageSize);
    const auto size = static_cast<std::uint32_t>(device.FlashSize);
    const int pages = static_cast<int>(size / pageSize);
    const bool exact = device.HasFeature(GetHardwareId(), FeatureExactPageRead);
    (void)ImageBytes(buffer, 0, size);
    DoProgress(0, pages);
    AVRJTAG().EnterFlashRead();
    std::vector<std::uint8_t> data;
    for (int p = 0; p < pages; ++p) {
        DoProgress(p, pages);
        AVRJTAG().ReadFlashPage(static_cast<std::uint32_t>(p), static_cast<std::uint16_t>(pageSize + 1), data, exact);
        std::copy_n(data.begin(), std::min<std::size_t>(data.size(), pageSize),
                    buffer.GetValuePointer(static_cast<std::uint32_t>(p) * pageSize).begin());
        Host->ProcessMessages();
    }
    for (std::uint32_t a = 0; a < size; ++a) buffer.SetStatus(a, ps_read);
    LeaveUnlessAutoProgram();
}

void TSmartJTAG::VerifyFlash(THexList& buffer, bool) {
    ConnectUnlessAutoProgram();
    TLowPriorityScope lowPriority;
    const TDevice& device = SelectedDevice();
    const auto pageSize = static_cast<std::uint32_t>(device.FlashPageSize);
    const int pages = static_cast<int>(static_cast<std::uint32_t>(device.FlashSize) / pageSize);
    const bool exact = device.HasFeature(GetHardwareId(), FeatureExactPageRead);
    (void)ImageBytes(buffer, 0, static_cast<std::uint32_t>(device.FlashSize));
    DoProgress(0, pages);
    AVRJTAG().EnterFlashRead();
    TComparison comparison(buffer, *Host, MaxFlashFailureLines);
    std::vector<std::uint8_t> data;
    for (int p = 0; p < pages; ++p) {
        DoProgress(p, pages);
        AVRJTAG().ReadFlashPage(static_cast<std::uint32_t>(p), static_cast<std::uint16_t>(pageSize + 1), data, exact);
        comparison.Compare(static_cast<std::uint32_t>(p) * pageSize, data);
    }
    if (comparison.Differences > 0) {
        ErrorSignalOn();
        throw EVerifyError("Flash: Verification Failed - " + std::to_string(comparison.Differences) + " Errors");
    }
    LeaveUnlessAutoProgram();
}

void TSmartJTAG::ProgramEEPROM(THexList& buffer) {
    ConnectTarget();
    const auto size = static_cast<std::uint32_t>(SelectedDevice().EepromSize);
    AVRJTAG().EnterEEPROMWrite();
    DoProgress(0, static_cast<int>(size));
    for (std::uint32_t a = 0; a < size; a += EepromWriteBlock) {
        AVRJTAG().WriteEEPROMPage(static_cast<std::uint16_t>(a),
                                  ImageBytes(buffer, a, std::min(EepromWriteBlock, size - a)));
        DoProgress(static_cast<int>(a), static_cast<int>(size));
    }
    LeaveUnlessAutoProgram();
}

void TSmartJTAG::ReadEEPROM(THexList& buffer) {
    ConnectUnlessAutoProgram();
    const auto size = static_cast<std::uint32_t>(SelectedDevice().EepromSize);
    (void)ImageBytes(buffer, 0, size);
    DoProgress(0, static_cast<int>(size));
    AVRJTAG().EnterEEPROMRead();
    std::vector<std::uint8_t> data;
    for (std::uint32_t a = 0; a < size; a += EepromReadBlock) {
        DoProgress(static_cast<int>(a), static_cast<int>(size));
        AVRJTAG().ReadEEPROMPage(static_cast<std::uint16_t>(a), data);
        for (std::uint32_t i = 0; i < data.size() && a + i < size; ++i) {
            buffer.SetValue(a + i, data[i]);
            buffer.SetStatus(a + i, ps_read);
        }
    }
    LeaveUnlessAutoProgram();
}

void TSmartJTAG::VerifyEEPROM(THexList& buffer, bool) {
    ConnectTarget();
    const auto size = static_cast<std::uint32_t>(SelectedDevice().EepromSize);
    (void)ImageBytes(buffer, 0, size);
    DoProgress(0, static_cast<int>(size));
    AVRJTAG().EnterEEPROMRead();
    TComparison comparison(buffer, *Host, -1);
    std::vector<std::uint8_t> data;
    for (std::uint32_t a = 0; a < size; a += EepromReadBlock) {
        DoProgress(static_cast<int>(a), static_cast<int>(size));
        AVRJTAG().ReadEEPROMPage(static_cast<std::uint16_t>(a), data);
        comparison.Compare(a, std::span<const std::uint8_t>(data).first(std::min<std::size_t>(data.size(), size - a)));
    }
    if (comparison.Differences > 0) throw EVerifyError("EEPROM: Verification Failed");
    LeaveUnlessAutoProgram();
}

}  // namespace telvari
