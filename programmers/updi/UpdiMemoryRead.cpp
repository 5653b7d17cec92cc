#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "core/UserRow.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/timing/Clock.h"
#include "programmers/timing/ThreadPriority.h"
#include "programmers/updi/SmartUPDI.h"

namespace telvari {

namespace {

constexpr std::uint32_t ReadBlockSize = 8192;
constexpr int MaxFailureLines = 20;
constexpr std::int64_t BlockPauseUs = 100000;
constexpr std::int64_t PassEndWaitUs = 150000;

// Raises unless the image holds size bytes, before anything is read into it.
void CheckImageHolds(const THexList& image, std::uint32_t size) {
    if (size != 0) (void)image.GetValue(size - 1);
}

void MarkRead(THexList& image, std::uint32_t size) {
    for (std::uint32_t address = 0; address < size; ++address) image.SetStatus(address, ps_read);
}

}  // namespace

void TSmartUPDI::ReadFlash(THexList& buffer) {
    ConnectUnlessAutoProgram();
    TLowPriorityScope lowPriority;
    const TDevice& device = SelectedDevice();
    const auto size = static_cast<std::uint32_t>(device.FlashSize);
    CheckImageHolds(buffer, size);
    const std::uint32_t block = std::min(ReadBlockSize, size);
    DoProgress(device.FlashPageSize, device.FlashSize);
    std::uint32_t done = 0;
    while (done < size) {
        const std::uint32_t count = std::min(block, size - done);
        ReadBlock(buffer.GetValuePointer(0), 'y', static_cast<int>(done), static_cast<int>(count), UpdiReadFlash);
        Host->ProcessMessages();
        Clock().WaitMicroseconds(BlockPauseUs);
        done += count;
        DoProgress(static_cast<int>(done), device.FlashSize);
    }
    MarkRead(buffer, size);
    Clock().WaitMicroseconds(PassEndWaitUs);
}

void TSmartUPDI::ReadEEPROM(THexList& buffer) {
    ConnectUnlessAutoProgram();
    TLowPriorityScope lowPriority;
    const TDevice& device = SelectedDevice();
    const auto size = static_cast<std::uint32_t>(device.EepromSize);
    CheckImageHolds(buffer, size);
    DoProgress(0, device.EepromSize);
    ReadBlock(buffer.GetValuePointer(0), 'h', 0, device.EepromSize, UpdiReadEeprom);
    DoProgress(device.EepromPageSize, device.EepromSize);
    MarkRead(buffer, size);
    Clock().WaitMicroseconds(PassEndWaitUs);
}

void TSmartUPDI::ReadUserRow(THexList& buffer) {
    ConnectUnlessAutoProgram();
    TLowPriorityScope lowPriority;
    const TUpdiFamily family = Family();
    const std::uint32_t size = UserRowSize(SelectedDevice());
    CheckImageHolds(buffer, size);
    ReadBlock(buffer.GetValuePointer(0), 'y', 0, static_cast<int>(size),
              family.Eb ? UpdiReadEbUserRow : UpdiReadUserRow);
    MarkRead(buffer, size);
    Clock().WaitMicroseconds(PassEndWaitUs);
}

void TSmartUPDI::ReadBootRow(THexList& buffer) {
    RequireBootRow();
    ConnectUnlessAutoProgram();
    TLowPriorityScope lowPriority;
    CheckImageHolds(buffer, UpdiBootRowSize);
    ReadBlock(buffer.GetValuePointer(0), 'y', 0, UpdiBootRowSize, UpdiReadBootRow);
    MarkRead(buffer, UpdiBootRowSize);
    Clock().WaitMicroseconds(PassEndWaitUs);
}

void TSmartUPDI::VerifyFlash(THexList& buffer, bool) {
    TLowPriorityScope lowPriority;
    ConnectUnlessAutoProgram();
    const TDevice& device = SelectedDevice();
    const auto flashSize = static_cast<std::uint32_t>(device.FlashSize);
    const std::int64_t last = buffer.GetLastUsedAddress();
    const std::uint32_t length = last < 0 ? flashSize : static_cast<std::uint32_t>(last + 1);
    const std::uint32_t block = std::min(ReadBlockSize, length);
    const std::uint32_t blocks = (length + block - 1) / block;
    // Whole blocks are compared, cut only at the end of the Flash.
    const std::uint32_t compared = std::min(blocks * block, flashSize);
    CheckImageHolds(buffer, compared);
    std::vector<std::uint8_t> read(compared);
    for (std::uint32_t i = 0; i < blocks; ++i) {
        const std::uint32_t offset = i * block;
        ReadBlock(read, 'y', static_cast<int>(offset), static_cast<int>(std::min(block, compared - offset)),
                  UpdiReadFlash);
        Host->ProcessMessages();
        DoProgress(static_cast<int>(i) + 1, static_cast<int>(blocks));
    }
    CompareRead(buffer, read, "Verify Failed at ", "Flash: Verification Failed - ");
}

void TSmartUPDI::VerifyEEPROM(THexList& buffer, bool) {
    VerifyArea(buffer, {'h', UpdiReadEeprom, "EEPROM Verify Failed at ", "EEPROM: Verification Failed - "},
               static_cast<std::uint32_t>(SelectedDevice().EepromSize));
}

void TSmartUPDI::VerifyUserRow(THexList& buffer) {
    const TUpdiFamily family = Family();
    VerifyArea(buffer,
               {'y', family.Eb ? UpdiReadEbUserRow : UpdiReadUserRow, "User Verify Failed at ",
                "User Row: Verification Failed - "},
               UserRowSize(SelectedDevice()));
}

void TSmartUPDI::VerifyBootRow(THexList& buffer) {
    RequireBootRow();
    VerifyArea(buffer, {'y', UpdiReadBootRow, "Bootrow Verify Failed at ", "BootRow: Verification Failed - "},
               UpdiBootRowSize);
}

void TSmartUPDI::VerifyArea(THexList& buffer, const TVerifyArea& area, std::uint32_t size) {
    TLowPriorityScope lowPriority;
    ConnectUnlessAutoProgram();
    CheckImageHolds(buffer, size);
    std::vector<std::uint8_t> read(size);
    ReadBlock(read, area.Cmd, 0, static_cast<int>(size), area.MemType);
    CompareRead(buffer, read, area.LinePrefix, area.Message);
}

void TSmartUPDI::CompareRead(THexList& buffer, std::span<const std::uint8_t> read, const char* linePrefix,
                             const char* message) {
    int failures = 0;
    for (std::uint32_t address = 0; address < read.size(); ++address) {
        const std::uint8_t expected = buffer.GetValue(address);
        if (read[address] == expected) {
            buffer.SetStatus(address, ps_verified);
            continue;
        }
        buffer.SetStatus(address, ps_failed);
        if (++failures <= MaxFailureLines) {
            char line[64];
            std::snprintf(line, sizeof line, "%04Xh: Read %02Xh - Should have been %02Xh", address, read[address],
                          expected);
            Host->AddStatusLine(linePrefix + std::string(line));
        }
    }
    if (failures != 0) {
        ErrorSignalOn();
        throw EVerifyError(message + std::to_string(failures) + " Errors");
    }
    Clock().WaitMicroseconds(PassEndWaitUs);
}

}  // namespace telvari
