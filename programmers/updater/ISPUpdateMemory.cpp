#include <algorithm>
#include <cstdio>
#include <string>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/timing/ThreadPriority.h"
#include "programmers/updater/ISPUpdate.h"

namespace telvari {

namespace {

constexpr unsigned FeaturePolledEeprom = 0;
constexpr unsigned FeaturePagedFlash = 8;
constexpr std::uint32_t ByteWiseBaudRate = 19200;
constexpr std::uint32_t VerifyBaudRate = 921600;
constexpr std::uint64_t VerifyBitDelay = 3;
constexpr int BaudSettleMs = 50;
constexpr int PageWaitFactor = 2;
constexpr int ByteWaitFactor = 5;
constexpr std::uint32_t ReadProgressUnit = 512;

std::uint8_t Low(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint8_t High(std::uint32_t value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }

// count bytes of the image from offset; an image too short raises as THexList does.
std::span<const std::uint8_t> ImageBytes(const THexList& image, std::uint32_t offset, std::uint32_t count) {
    if (count != 0) (void)image.GetValue(offset + count - 1);
    return image.Values().subspan(offset, count);
}

bool Blank(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

std::string VerifyFailedLine(std::uint32_t address, std::uint8_t read, std::uint8_t expected) {
    char text[80];
    std::snprintf(text, sizeof text, "Verify Failed at %04Xh: Read %02Xh - Should have been %02Xh", address, read,
                  expected);
    return text;
}

// Marks the byte verified or failed; true when it matched.
bool Mark(THexList& buffer, std::uint32_t address, std::uint8_t read) {
    const bool match = read == buffer.GetValue(address);
    buffer.SetStatus(address, match ? ps_verified : ps_failed);
    return match;
}

}  // namespace

std::uint8_t TISPUpdate::FlashDelay() {
    if (FlashTimeOverride == 0) {
        const TDeviceOptions* options = Options();
        FlashTimeOverride = options ? options->Timings.FlashDelay : static_cast<std::uint8_t>(SelectedDevice().FlashDelay);
    }
    return FlashTimeOverride;
}

std::uint8_t TISPUpdate::EepromDelay() {
    if (EepromTimeOverride == 0) {
        const TDeviceOptions* options = Options();
        EepromTimeOverride =
            options ? options->Timings.EepromDelay : static_cast<std::uint8_t>(SelectedDevice().EepromDelay);
    }
    return EepromTimeOverride;
}

void TISPUpdate::ProgramFlash(THexList& buffer) {
    TLowPriorityScope lowPriority;
    if (HasFeature(FeaturePagedFlash)) {
        ProgramFlashPaged(buffer);
    } else {
        ProgramFlashBytes(buffer);
    }
}

void TISPUpdate::ProgramFlashPaged(THexList& buffer) {
    const TDevice& device = SelectedDevice();
    const auto pageSize = static_cast<std::uint32_t>(device.FlashPageSize);
    const std::uint32_t pages = static_cast<std::uint32_t>(device.FlashSize) / pageSize;
    const auto page = [&](std::uint32_t p) { return ImageBytes(buffer, p * pageSize, pageSize); };
    int total = 0;
    for (std::uint32_t p = 0; p < pages; ++p)
        if (!Blank(page(p))) ++total;
    DoProgress(0, total);
    int written = 0;
    for (std::uint32_t p = 0; p < pages; ++p) {
        if (!Blank(page(p))) {
            WriteFlashPage(page(p), p * pageSize);
            Host->ProcessMessages();
            ++written;
        }
        DoProgress(written, total);
    }
}

void TISPUpdate::ProgramFlashBytes(THexList& buffer) {
    const auto size = static_cast<std::uint32_t>(SelectedDevice().FlashSize);
    SetBaudRate(ByteWiseBaudRate);
    WaitMs(BaudSettleMs);
    for (std::uint32_t a = 0; a < size; ++a) {
        DoProgress(static_cast<int>(a), static_cast<int>(size));
        WriteFlashByte(static_cast<std::uint16_t>(a), buffer.GetValue(a));
        Host->ProcessMessages();
    }
}

void TISPUpdate::WriteFlashPage(std::span<const std::uint8_t> data, std::uint32_t address) {
    const auto lastWord = static_cast<std::uint32_t>((data.size() - 1) / 2);
    for (std::uint32_t i = 0; i < data.size(); ++i)
        SendBytes({static_cast<std::uint8_t>(i % 2 ? 0x48 : 0x40), 0xFF, Low((i >> 1) & lastWord), data[i]});
    const std::uint32_t word = address >> 1;
    SendBytes({0x4C, High(word), Low(word & ~lastWord), 0xFF});
    WaitMs(PageWaitFactor * SelectedDevice().FlashDelay);
}

void TISPUpdate::WriteFlashByte(std::uint16_t address, std::uint8_t value) {
    WriteInProgress = true;
    const std::uint8_t delay = FlashDelay();
    if (value == 0xFF) return;
    const std::uint32_t word = address >> 1;
    SendBytes({static_cast<std::uint8_t>(address % 2 ? 0x48 : 0x40), High(word), Low(word), value});
    WaitMs(ByteWaitFactor * delay);
    WriteInProgress = false;
}

std::uint8_t TISPUpdate::ReadFlashByte(std::uint16_t address) {
    // A byte-wise part may still be busy with the byte just written.
    if (WriteInProgress && !HasFeature(FeaturePagedFlash)) Delay(BitDelay);
    const std::uint32_t word = address >> 1;
    SendBytes({static_cast<std::uint8_t>(address % 2 ? 0x28 : 0x20), High(word), Low(word)});
    return TransferByte(0xFF);
}

void TISPUpdate::VerifyFlash(THexList& buffer, bool) {
    const auto size = static_cast<std::uint32_t>(SelectedDevice().FlashSize);
    SetBaudRate(VerifyBaudRate);
    WaitMs(BaudSettleMs);
    BitDelay = VerifyBitDelay;
    DoProgress(0, static_cast<int>(size));
    int errors = 0;
    for (std::uint32_t a = 0; a < size; ++a) {
        DoProgress(static_cast<int>(a), static_cast<int>(size));
        if (!Mark(buffer, a, ReadFlashByte(static_cast<std::uint16_t>(a)))) ++errors;
    }
    if (errors > 0)
        throw EISPException("Flash Failed Verify - " + std::to_string(errors) + " errors found!", HardwareName, "");
}

void TISPUpdate::ReadFlash(THexList& buffer) {
    const auto size = static_cast<std::uint32_t>(SelectedDevice().FlashSize);
    ConnectTarget();
    for (std::uint32_t a = 0; a < size; ++a) {
        if (a % ReadProgressUnit == 0)
            DoProgress(static_cast<int>(a / ReadProgressUnit), static_cast<int>(size / ReadProgressUnit));
        buffer.SetValue(a, ReadFlashByte(static_cast<std::uint16_t>(a)));
    }
}

void TISPUpdate::ProgramEEPROM(THexList& buffer) {
    const auto size = static_cast<std::uint32_t>(SelectedDevice().EepromSize);
    ConnectTarget();
    for (std::uint32_t a = 0; a < size; ++a) {
        DoProgress(static_cast<int>(a), static_cast<int>(size));
        WriteEEPROMByte(static_cast<std::uint16_t>(a), buffer.GetValue(a));
    }
}

void TISPUpdate::ReadEEPROM(THexList& buffer) {
    const auto size = static_cast<std::uint32_t>(SelectedDevice().EepromSize);
    ConnectTarget();
    for (std::uint32_t a = 0; a < size; ++a) {
        DoProgress(static_cast<int>(a), static_cast<int>(size));
        buffer.SetValue(a, ReadEEPROMByte(static_cast<std::uint16_t>(a)));
    }
}

void TISPUpdate::VerifyEEPROM(THexList& buffer, bool) {
    const auto size = static_cast<std::uint32_t>(SelectedDevice().EepromSize);
    ConnectTarget();
    int errors = 0;
    for (std::uint32_t a = 0; a < size; ++a) {
        DoProgress(static_cast<int>(a), static_cast<int>(size));
        const std::uint8_t read = ReadEEPROMByte(static_cast<std::uint16_t>(a));
        if (Mark(buffer, a, read)) continue;
        Host->AddStatusLine(VerifyFailedLine(a, read, buffer.GetValue(a)));
        ++errors;
    }
    if (errors > 0)
        throw EISPException("EEPROM Failed Verify- " + std::to_string(errors) + " errors found!", HardwareName, "");
}

void TISPUpdate::WriteEEPROMByte(std::uint16_t address, std::uint8_t value) {
    WriteInProgress = true;
    const std::uint8_t delay = EepromDelay();
    if (value == 0xFF && ReadEEPROMByte(address) == 0xFF) return;
    SendBytes({0xC0, High(address), Low(address), value});
    const TDeviceOptions* options = Options();
    // A part busy writing reads 0xFF, so a poll for 0xFF would end at once and
    // the next write would meet a busy part.
    const bool polled = HasFeature(FeaturePolledEeprom) && options != nullptr && value != 0xFF &&
                        !options->NoPollValues.test(value);
    if (polled) {
        int attempts = 0;
        do {
            WaitMs(1);
            ++attempts;
        } while (ReadEEPROMByte(address) != value && attempts < delay);
    } else {
        WaitMs(delay);
    }
    WriteInProgress = false;
}

std::uint8_t TISPUpdate::ReadEEPROMByte(std::uint16_t address) {
    SendBytes({0xA0, High(address), Low(address)});
    return TransferByte(0xFF);
}

}  // namespace telvari
