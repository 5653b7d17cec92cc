#include <algorithm>
#include <vector>

#include "core/Device.h"
#include "core/HexList.h"
#include "core/UserRow.h"
#include "programmers/updi/SmartUPDI.h"

namespace telvari {

namespace {

// count bytes of the image from offset; an image too short raises as THexList does.
std::span<const std::uint8_t> ImageBytes(const THexList& image, std::uint32_t offset, std::uint32_t count) {
    if (count != 0) (void)image.GetValue(offset + count - 1);
    return image.Values().subspan(offset, count);
}

}  // namespace

void TSmartUPDI::ConnectUnlessAutoProgram() {
    if (!InAutoProgram) ConnectTarget();
}

void TSmartUPDI::EraseAt(int address) {
    const auto at = static_cast<std::uint32_t>(address);
    Send({'n', static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at >> 16),
          UpdiPageEraseCommand});
    CheckReply();
}

void TSmartUPDI::WritePage(std::uint8_t cmd, std::uint32_t address, std::uint8_t mode,
                           std::span<const std::uint8_t> data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    std::vector<std::uint8_t> command{cmd,
                                      static_cast<std::uint8_t>(size),
                                      static_cast<std::uint8_t>(size >> 8),
                                      static_cast<std::uint8_t>(address),
                                      static_cast<std::uint8_t>(address >> 8),
                                      static_cast<std::uint8_t>(address >> 16),
                                      mode};
    command.insert(command.end(), data.begin(), data.end());
    WriteBytes(command);
    CheckReply();
}

void TSmartUPDI::WritePages(const THexList& buffer, std::uint8_t cmd, std::uint32_t base, std::uint32_t pageSize,
                            std::uint8_t mode, std::uint16_t pages, bool skipBlank) {
    DoProgress(0, pages);
    for (std::uint32_t i = 0; i < pages; ++i) {
        const auto page = ImageBytes(buffer, i * pageSize, pageSize);
        if (!skipBlank || std::any_of(page.begin(), page.end(), [](std::uint8_t b) { return b != 0xFF; }))
            WritePage(cmd, base + i * pageSize, mode, page);
        DoProgress(static_cast<int>(i) + 1, pages);
    }
}

void TSmartUPDI::ProgramFlash(THexList& buffer) {
    ConnectUnlessAutoProgram();
    const TUpdiFamily family = Family();
    const auto pageSize = static_cast<std::uint32_t>(SelectedDevice().FlashPageSize);
    const std::int64_t last = buffer.GetLastUsedAddress();
    // A 16-bit count, as the progress bar takes it.
    const auto pages =
        last < 0 ? std::uint16_t{0}
                 : static_cast<std::uint16_t>(last / pageSize + (last % pageSize != 0 ? 1 : 0));
    WritePages(buffer, 'Y', family.FlashBase(), pageSize, family.FlashWriteMode(), pages, true);
}

void TSmartUPDI::ProgramEEPROM(THexList& buffer) {
    ConnectUnlessAutoProgram();
    const TDevice& device = SelectedDevice();
    const auto pageSize = static_cast<std::uint32_t>(device.EepromPageSize);
    // Every page goes out, 0xFF ones too: the chip may hold data there that a
    // skipped page would keep, and the verify compares the whole EEPROM. The
    // few pages of a UPDI device's EEPROM take no time to speak of.
    const auto pages = static_cast<std::uint16_t>(static_cast<std::uint32_t>(device.EepromSize) / pageSize);
    WritePages(buffer, 'H', UpdiEepromBase, pageSize, Family().EepromWriteMode(), pages, false);
}

void TSmartUPDI::ProgramUserRow(THexList& buffer) {
    ConnectUnlessAutoProgram();
    DoProgress(0, 1);
    const TUpdiFamily family = Family();
    if (family.ErasesUserRow()) EraseAt(UpdiDxUserRow);
    // The whole row goes out, also when it holds only 0xFF.
    WritePage('H', family.UserRowBase(), family.UserRowWriteMode(),
              ImageBytes(buffer, 0, UserRowSize(SelectedDevice())));
}

void TSmartUPDI::ProgramBootRow(THexList& buffer) {
    RequireBootRow();
    ConnectUnlessAutoProgram();
    DoProgress(0, 1);
    WritePage('H', UpdiBootRow, Family().FlashWriteMode(), ImageBytes(buffer, 0, UpdiBootRowSize));
}

}  // namespace telvari
