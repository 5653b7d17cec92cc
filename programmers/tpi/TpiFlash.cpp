#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/timing/Clock.h"
#include "programmers/timing/ThreadPriority.h"
#include "programmers/tpi/SmartTPI.h"

namespace telvari {

namespace {

constexpr std::uint32_t MaxReadBlock = 8192;
// A page is the chip's write group, at least one word: the chip writes a group
// when the last word of it arrives, so a group always goes out whole.
constexpr std::int32_t WordSize = 2;
constexpr int MaxFailureLines = 20;
constexpr std::int64_t BlockPauseUs = 100000;
constexpr std::int64_t PassEndWaitUs = 150000;

std::string VerifyFailedLine(std::uint32_t address, std::uint8_t read, std::uint8_t expected) {
    char text[80];
    std::snprintf(text, sizeof text, "Verify Failed at %04Xh: Read %02Xh - Should have been %02Xh", address, read,
                  expected);
    return text;
}

// Reads into.size() bytes of Flash from its start in 'm' blocks of at most block
// bytes, the last one cut at the end; after gets the count read so far.
void ReadFlashBlocks(TSmartTPI& tpi, std::vector<std::uint8_t>& into, std::uint32_t block,
                     const std::function<void(std::uint32_t)>& after) {
    const auto length = static_cast<std::uint32_t>(into.size());
    for (std::uint32_t offset = 0; offset < length;) {
        const std::uint32_t count = std::min(block, length - offset);
        tpi.ReadBlock(into, 'm', static_cast<int>(offset), static_cast<int>(count), 0);
        tpi.Host->ProcessMessages();
        offset += count;
        after(offset);
    }
}

}  // namespace

void TSmartTPI::ProgramFlash(THexList& buffer) {
    const std::int32_t pageSize = std::max(SelectedDevice().FlashPageSize, WordSize);
    const std::int64_t last = buffer.GetLastUsedAddress();
    const std::uint16_t pages =
        last < 0 ? 0 : static_cast<std::uint16_t>(last / pageSize + (last % pageSize != 0 ? 1 : 0));
    DoProgress(0, pages);
    if (pages == 0) return;
    EnsureProgMode();
    std::vector<std::uint8_t> command(static_cast<std::size_t>(pageSize) + 5);
    for (std::uint32_t i = 0; i < pages; ++i) {
        const std::uint32_t offset = i * static_cast<std::uint32_t>(pageSize);
        // GetValue raises for a page beyond the image, as the image does.
        (void)buffer.GetValue(offset + static_cast<std::uint32_t>(pageSize) - 1);
        const auto page = buffer.Values().subspan(offset, static_cast<std::size_t>(pageSize));
        if (std::any_of(page.begin(), page.end(), [](std::uint8_t b) { return b != 0xFF; })) {
            const std::uint32_t address = TpiFlashAddress + offset;
            command[0] = 'M';
            command[1] = static_cast<std::uint8_t>(pageSize);
            command[2] = static_cast<std::uint8_t>(pageSize >> 8);
            command[3] = static_cast<std::uint8_t>(address);
            command[4] = static_cast<std::uint8_t>(address >> 8);
            std::copy(page.begin(), page.end(), command.begin() + 5);
            WriteBytes(command);
            CheckReply();
        }
        DoProgress(static_cast<int>(i) + 1, pages);
    }
}

void TSmartTPI::ReadFlash(THexList& buffer) {
    const TDevice& device = SelectedDevice();
    if (!InAutoProgram) ConnectTarget();
    TLowPriorityScope lowPriority;
    const auto size = static_cast<std::uint32_t>(device.FlashSize);
    std::vector<std::uint8_t> read(size);
    DoProgress(device.FlashPageSize, device.FlashSize);
    ReadFlashBlocks(*this, read, std::min(size, MaxReadBlock), [&](std::uint32_t done) {
        Clock().WaitMicroseconds(BlockPauseUs);
        DoProgress(static_cast<int>(done), device.FlashSize);
    });
    // Bytes beyond the image have nowhere to go.
    const std::uint32_t inside = std::min(size, buffer.GetSize());
    for (std::uint32_t address = 0; address < inside; ++address) {
        buffer.SetValue(address, read[address]);
        buffer.SetStatus(address, ps_read);
    }
    Clock().WaitMicroseconds(PassEndWaitUs);
}

void TSmartTPI::VerifyFlash(THexList& buffer, bool) {
    const TDevice& device = SelectedDevice();
    if (!InAutoProgram) ConnectTarget();
    TLowPriorityScope lowPriority;
    const auto size = static_cast<std::uint32_t>(device.FlashSize);
    const std::int64_t last = buffer.GetLastUsedAddress();
    const std::uint32_t length = last < 0 ? size : static_cast<std::uint32_t>(last + 1);
    const std::uint32_t block = std::min({size, MaxReadBlock, length});
    const int blocks = block == 0 ? 0 : static_cast<int>((length + block - 1) / block);

    std::vector<std::uint8_t> read(length);
    int mismatches = 0;
    std::uint32_t compared = 0;
    ReadFlashBlocks(*this, read, block, [&](std::uint32_t done) {
        for (; compared < done; ++compared) {
            const std::uint8_t expected = buffer.GetValue(compared);
            if (read[compared] == expected) {
                buffer.SetStatus(compared, ps_verified);
                continue;
            }
            buffer.SetStatus(compared, ps_failed);
            if (mismatches < MaxFailureLines) Host->AddStatusLine(VerifyFailedLine(compared, read[compared], expected));
            ++mismatches;
        }
        DoProgress(static_cast<int>((done + block - 1) / block), blocks);
    });
    if (mismatches > 0) {
        ErrorSignalOn();
        throw EVerifyError("Flash: Verification Failed - " + std::to_string(mismatches) + " Errors");
    }
    Clock().WaitMicroseconds(PassEndWaitUs);
}

}  // namespace telvari
