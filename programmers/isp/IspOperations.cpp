#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/SmartParallel.h"
#include "programmers/timing/Clock.h"
#include "programmers/timing/ThreadPriority.h"

namespace telvari {

namespace {

constexpr std::uint32_t FlashWriteBlock = 64;
constexpr std::uint32_t FlashReadBlock = 8192;
constexpr std::uint32_t EepromReadBlock = 64;
constexpr std::uint32_t DefaultEepromBlock = 16;
// The first 128 KB; the rest of a larger Flash needs the extended address.
constexpr std::uint32_t FlashBankSize = 0x20000;
constexpr int MaxFlashFailureLines = 20;
constexpr int EraseWaitMs = 20;
constexpr int FlashPassEndWaitMs = 150;

constexpr unsigned FeaturePagedFlash = 8;
constexpr unsigned FeatureExtendedAddress = 13;
constexpr unsigned FeatureEepromPages = 19;

constexpr const char* TimedOut = "ISP timed out: try a different programming speed in setup";
constexpr const char* UpperFlashUnreachable = "Flash above 128 KB cannot be addressed on this device";

void WaitMs(int ms) { Clock().WaitMicroseconds(std::int64_t{ms} * 1000); }

bool Blank(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// count bytes of the image from offset; an image too short raises as THexList does.
std::span<const std::uint8_t> ImageBytes(const THexList& image, std::uint32_t offset, std::uint32_t count) {
    if (count != 0) (void)image.GetValue(offset + count - 1);
    return image.Values().subspan(offset, count);
}

std::string VerifyFailedLine(std::uint32_t address, std::uint8_t read, std::uint8_t expected) {
    char text[80];
    std::snprintf(text, sizeof text, "Verify Failed at %04Xh: Read %02Xh - Should have been %02Xh", address, read,
                  expected);
    return text;
}

// Progress inside a streamed command. An abort raised by the receiver is held
// until the command's last reply has been read, so that the firmware is never
// left waiting for the rest of the stream; a failed reply replaces it.
class TStreamProgress {
public:
    explicit TStreamProgress(TISPProgrammer& programmer) : programmer_(programmer) {}

    void operator()(int position, int total) {
        if (held_) return;
        try {
            programmer_.DoProgress(position, total);
        } catch (...) {
            held_ = std::current_exception();
        }
    }
    void Release() {
        if (held_) std::rethrow_exception(std::exchange(held_, nullptr));
    }

private:
    TISPProgrammer& programmer_;
    std::exception_ptr held_;
};

// One 'Q' command over pages of the image.
struct TPagePass {
    std::uint32_t Base;
    std::uint32_t Pages;
    std::uint32_t PageSize;
    TPageAddress Addressing;
    // Progress goes out as (ProgressBase + pages done, ProgressTotal).
    int ProgressBase;
    int ProgressTotal;
};

std::uint32_t CountDataPages(const THexList& image, const TPagePass& pass) {
    std::uint32_t count = 0;
    for (std::uint32_t p = 0; p < pass.Pages; ++p)
        if (!Blank(ImageBytes(image, pass.Base + p * pass.PageSize, pass.PageSize))) ++count;
    return count;
}

void SendFlashPages(TSmartParallel& link, const THexList& image, const TPagePass& pass, std::uint32_t dataPages) {
    if (dataPages == 0) return;
    link.WriteBytes(std::array<std::uint8_t, 3>{'Q', static_cast<std::uint8_t>(dataPages),
                                                static_cast<std::uint8_t>(dataPages >> 8)});
    TStreamProgress progress(link);
    std::vector<std::uint8_t> record(pass.PageSize + 3);
    for (std::uint32_t p = 0; p < pass.Pages; ++p) {
        const auto page = ImageBytes(image, pass.Base + p * pass.PageSize, pass.PageSize);
        if (!Blank(page)) {
            const std::uint32_t address =
                pass.Addressing == TPageAddress::WordAddress ? p * pass.PageSize / 2 : p;
            record[0] = static_cast<std::uint8_t>(pass.PageSize);
            record[1] = static_cast<std::uint8_t>(address >> 8);
            record[2] = static_cast<std::uint8_t>(address);
            std::copy(page.begin(), page.end(), record.begin() + 3);
            link.WriteBytes(record);
        }
        progress(pass.ProgressBase + static_cast<int>(p) + 1, pass.ProgressTotal);
    }
    link.CheckReply();
    progress.Release();
}

void ProgramFlashPages(TSmartParallel& link, const TDevice& device, const THexList& image,
                       TPageAddress addressing) {
    const std::uint16_t mask = link.GetHardwareId();
    const auto size = static_cast<std::uint32_t>(device.FlashSize);
    const auto pageSize = static_cast<std::uint32_t>(device.FlashPageSize);
    const bool extended = device.HasFeature(mask, FeatureExtendedAddress);
    std::uint32_t pageCount = size / pageSize;
    if (size > FlashBankSize) pageCount /= 2;
    const int totalPages = static_cast<int>(size / pageSize);

    TPagePass lower{0, pageCount, pageSize, addressing, 0, 0};
    TPagePass upper{FlashBankSize, pageCount, pageSize, addressing, static_cast<int>(pageCount), totalPages};
    const bool hasUpper = size > FlashBankSize;
    const bool upperReachable = extended && pageCount * pageSize == FlashBankSize;
    // Without the extended address the upper pages would land on the lower ones.
    if (hasUpper && !upperReachable && CountDataPages(image, upper) > 0)
        throw EISPException(UpperFlashUnreachable, link.HardwareName, "");

    if (extended) link.LoadExtendedAddress(0);
    const std::uint32_t dataPages = CountDataPages(image, lower);
    lower.ProgressTotal = static_cast<int>(dataPages);
    link.DoProgress(0, static_cast<int>(dataPages));
    SendFlashPages(link, image, lower, dataPages);
    if (!hasUpper) return;
    if (upperReachable) link.LoadExtendedAddress(1);
    SendFlashPages(link, image, upper, CountDataPages(image, upper));
}

// Reads the whole Flash in 'b' blocks, the last one cut at the Flash's end, and
// hands each block to take with its address.
void ReadFlashBlocks(TSmartParallel& link, const TDevice& device,
                     const std::function<void(std::uint32_t, std::span<const std::uint8_t>)>& take) {
    const auto size = static_cast<std::uint32_t>(device.FlashSize);
    const bool extended = device.HasFeature(link.GetHardwareId(), FeatureExtendedAddress);
    link.SetAddress(0);
    if (extended) link.LoadExtendedAddress(0);
    std::vector<std::uint8_t> block(std::min(FlashReadBlock, size));
    for (std::uint32_t offset = 0; offset < size;) {
        if (extended && offset == FlashBankSize) link.LoadExtendedAddress(1);
        const auto count = std::min(static_cast<std::uint32_t>(block.size()), size - offset);
        link.ReadBlock(block, 'b', 0, static_cast<int>(count), 0);
        take(offset, std::span<const std::uint8_t>(block).first(count));
        link.Host->ProcessMessages();
        offset += count;
        link.DoProgress(static_cast<int>(offset), static_cast<int>(size));
    }
}

// Reads the EEPROM in 'g' blocks of 64 bytes. Every answer is read whole, so the
// link stays in step; take gets only the bytes inside the EEPROM.
void ReadEepromBlocks(TSmartParallel& link, std::uint32_t size,
                      const std::function<void(std::uint32_t, std::uint8_t)>& take) {
    link.SetAddress(0);
    link.DoProgress(0, static_cast<int>(size));
    for (std::uint32_t address = 0; address < size; address += EepromReadBlock) {
        link.DoProgress(static_cast<int>(address), static_cast<int>(size));
        link.WriteCommand('g');
        for (std::uint32_t i = 0; i < EepromReadBlock; ++i) {
            const std::uint8_t value = link.ReadByte();
            if (address + i < size) take(address + i, value);
        }
        link.CheckReply();
    }
}

}  // namespace

void TSmartParallel::ChipErase() {
    if (!InAutoProgram) ConnectTarget();
    SetAddress(0);
    Send({'E'});
    WaitMs(EraseWaitMs);
    CheckReply();
}

void TSmartParallel::ProgramFlash(THexList& buffer) { ProgramFlashWith(buffer, TPageAddress::PageNumber); }

void TSmartParallel::ProgramFlashWith(THexList& buffer, TPageAddress addressing) {
    const TDevice& device = SelectedDevice();
    ConnectTarget();
    TLowPriorityScope lowPriority;
    if (device.HasFeature(GetHardwareId(), FeaturePagedFlash)) {
        ProgramFlashPages(*this, device, buffer, addressing);
        return;
    }
    const std::int64_t last = buffer.GetLastUsedAddress();
    if (last < 0) return;
    SetAddress(0);
    std::int64_t next = 0;
    std::array<std::uint8_t, 1 + FlashWriteBlock> command{'B'};
    for (std::int64_t offset = 0; offset <= last; offset += FlashWriteBlock) {
        const auto block = ImageBytes(buffer, static_cast<std::uint32_t>(offset), FlashWriteBlock);
        if (Blank(block)) continue;
        if (next != offset) SetAddress(static_cast<int>(offset));
        std::copy(block.begin(), block.end(), command.begin() + 1);
        WriteBytes(command);
        TStreamProgress progress(*this);
        progress(static_cast<int>(offset + FlashWriteBlock), device.FlashSize);
        if (!WaitReady()) throw EISPException(TimedOut, HardwareName, UsbLink ? "Check Leads and Connections" : "");
        CheckReply();
        progress.Release();
        next = offset + FlashWriteBlock;
    }
}

void TSmartParallel::ProgramEEPROM(THexList& buffer) { ProgramEEPROMWith(buffer, ""); }

void TSmartParallel::ProgramEEPROMWith(THexList& buffer, const char* emptyHint) {
    const TDevice& device = SelectedDevice();
    const auto size = static_cast<std::uint32_t>(device.EepromSize);
    std::uint32_t blockSize = device.HasFeature(GetHardwareId(), FeatureEepromPages)
                                  ? static_cast<std::uint32_t>(device.EepromPageSize)
                                  : DefaultEepromBlock;
    if (blockSize == 0) blockSize = DefaultEepromBlock;
    const bool partial = ProgrammerGlobals().PartialWrite;
    const auto blockAt = [&](std::uint32_t offset) {
        return ImageBytes(buffer, offset, std::min(blockSize, size - offset));
    };
    const auto sent = [&](std::uint32_t offset) { return !partial || !Blank(blockAt(offset)); };

    std::uint32_t count = 0;
    for (std::uint32_t offset = 0; offset < size; offset += blockSize)
        if (sent(offset)) ++count;
    if (count == 0) {
        if (partial) throw EISPException("EEPROM buffer is empty", HardwareName, emptyHint);
        // A device without EEPROM: there is no block to announce.
        return;
    }

    ConnectTarget();
    SetAddress(0);
    DoProgress(0, static_cast<int>(size));
    Send({'G', static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
    TStreamProgress progress(*this);
    std::vector<std::uint8_t> record;
    for (std::uint32_t offset = 0; offset < size; offset += blockSize) {
        if (sent(offset)) {
            const auto block = blockAt(offset);
            record.assign({static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset),
                           static_cast<std::uint8_t>(block.size())});
            record.insert(record.end(), block.begin(), block.end());
            WriteBytes(record);
        }
        progress(static_cast<int>(offset), static_cast<int>(size));
    }
    CheckReply();
    progress.Release();
}

void TSmartParallel::ReadFlash(THexList& buffer) {
    const TDevice& device = SelectedDevice();
    ConnectTarget();
    TLowPriorityScope lowPriority;
    ReadFlashBlocks(*this, device, [&buffer](std::uint32_t offset, std::span<const std::uint8_t> block) {
        if (offset >= buffer.GetSize()) return;
        const auto inside = std::min<std::size_t>(block.size(), buffer.GetSize() - offset);
        std::copy_n(block.begin(), inside, buffer.GetValuePointer(offset).begin());
        for (std::uint32_t i = 0; i < inside; ++i) buffer.SetStatus(offset + i, ps_read);
    });
    WaitMs(FlashPassEndWaitMs);
}

void TSmartParallel::VerifyFlash(THexList& buffer, bool) {
    const TDevice& device = SelectedDevice();
    if (!InAutoProgram) ConnectTarget();
    TLowPriorityScope lowPriority;
    int mismatches = 0;
    ReadFlashBlocks(*this, device, [&](std::uint32_t offset, std::span<const std::uint8_t> block) {
        for (std::uint32_t i = 0; i < block.size() && offset + i < buffer.GetSize(); ++i) {
            const std::uint32_t address = offset + i;
            const std::uint8_t expected = buffer.GetValue(address);
            if (block[i] == expected) {
                buffer.SetStatus(address, ps_verified);
                continue;
            }
            buffer.SetStatus(address, ps_failed);
            if (mismatches < MaxFlashFailureLines) Host->AddStatusLine(VerifyFailedLine(address, block[i], expected));
            ++mismatches;
        }
    });
    if (mismatches > 0) {
        if (ProgrammerGlobals().LinkType == LinkUsbIsp) ErrorSignalOn();
        throw EVerifyError("Flash: Verification Failed - " + std::to_string(mismatches) + " Errors");
    }
    WaitMs(FlashPassEndWaitMs);
}

void TSmartParallel::ReadEEPROM(THexList& buffer) {
    const auto size = static_cast<std::uint32_t>(SelectedDevice().EepromSize);
    ConnectTarget();
    ReadEepromBlocks(*this, size, [&](std::uint32_t address, std::uint8_t value) {
        if (address < buffer.GetSize()) {
            buffer.SetValue(address, value);
            buffer.SetStatus(address, ps_read);
        }
        Host->ProcessMessages();
    });
}

void TSmartParallel::VerifyEEPROM(THexList& buffer, bool) {
    const auto size = static_cast<std::uint32_t>(SelectedDevice().EepromSize);
    ConnectTarget();
    const bool partial = ProgrammerGlobals().PartialWrite;
    bool failed = false;
    ReadEepromBlocks(*this, size, [&](std::uint32_t address, std::uint8_t value) {
        if (address >= buffer.GetSize()) return;
        const std::uint8_t expected = buffer.GetValue(address);
        if (partial && expected == 0xFF) return;
        if (value == expected) {
            buffer.SetStatus(address, ps_verified);
            return;
        }
        buffer.SetStatus(address, ps_failed);
        Host->AddStatusLine(VerifyFailedLine(address, value, expected));
        failed = true;
    });
    if (failed) {
        if (ProgrammerGlobals().LinkType == LinkUsbIsp) ErrorSignalOn();
        throw EVerifyError("EEPROM: Verification Failed");
    }
}

void TSmartParallel::RunTarget() { LeaveProgMode(); }

void TSmartParallel::ResetTarget() {
    EnterProgMode();
    LeaveProgMode();
}

}  // namespace telvari
