#include <gtest/gtest.h>

#include <functional>

#include "programmers/updi/UpdiRig.h"

namespace telvari::test {
namespace {

using Fault = sim::TFirmwareFault;
using UpdiMemoryTest = UpdiRig;
using Progression = std::vector<std::pair<int, int>>;

struct TPageWrite {
    std::uint32_t Address;
    std::uint32_t Size;
    std::uint8_t Mode;
    bool operator==(const TPageWrite&) const = default;
};

// The page writes among the commands sent, checking each one's length.
std::vector<TPageWrite> PageWrites(const std::vector<Bytes>& commands) {
    std::vector<TPageWrite> writes;
    for (const Bytes& c : commands) {
        const std::uint32_t size = c[1] | (c[2] << 8);
        EXPECT_EQ(c.size(), size + 7u);
        writes.push_back({Address24(c, 3), size, c[6]});
    }
    return writes;
}

// (address, count) of each block read.
std::vector<std::pair<std::uint32_t, std::uint32_t>> BlockReads(const std::vector<Bytes>& commands) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
    for (const Bytes& c : commands) {
        EXPECT_EQ(c.size(), 6u);
        reads.emplace_back(Address24(c, 3), c[1] | (c[2] << 8));
    }
    return reads;
}

bool Statuses(const THexList& image, std::uint32_t size, TProgStatus status) {
    for (std::uint32_t a = 0; a < size; ++a)
        if (image.GetStatus(a) != status) return false;
    return true;
}

// Used bytes in the first page and a single one in the third; the second stays empty.
THexList ImageWithHoles(std::uint32_t size, std::uint32_t pageSize) {
    THexList image = Image(size);
    for (std::uint32_t a = 0; a < 6; ++a) image.SetValue(a, static_cast<std::uint8_t>(0x30 + a));
    image.SetValue(2 * pageSize + 7, 0x00);
    return image;
}

TEST_F(UpdiMemoryTest, FlashPagesGoToTheFamilysFlashAndReadBackTheSame) {
    const struct {
        const char* device;
        std::uint32_t base;
        std::uint8_t mode;
    } cases[] = {
        {"ATtiny1614", 0x8000, 4},  {"ATmega4809", 0x4000, 4}, {"AVR128DA28", 0x800000, 2},
        {"AVR64DD28", 0x800000, 2}, {"AVR64EA28", 0x800000, 15}, {"AVR16EB14", 0x800000, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        StartOver();
        Connect(c.device);
        const TDevice& device = DeviceNamed(c.device);
        const auto size = static_cast<std::uint32_t>(device.FlashSize);
        const auto page = static_cast<std::uint32_t>(device.FlashPageSize);
        THexList image = ImageWithHoles(size, page);
        updi->ProgramFlash(image);
        EXPECT_EQ(PageWrites(Commands('Y')),
                  (std::vector<TPageWrite>{{c.base, page, c.mode}, {c.base + 2 * page, page, c.mode}}));
        EXPECT_EQ(Progress, (Progression{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
        EXPECT_TRUE(std::equal(Target().Flash().begin(), Target().Flash().end(), image.Values().begin()));

        updi->VerifyFlash(image, true);
        EXPECT_TRUE(Statuses(image, static_cast<std::uint32_t>(image.GetLastUsedAddress() + 1), ps_verified));
        THexList read = Image(size);
        updi->ReadFlash(read);
        EXPECT_TRUE(std::equal(read.Values().begin(), read.Values().end(), image.Values().begin()));
        EXPECT_TRUE(Statuses(read, size, ps_read));
        EXPECT_TRUE(priority.Lowered);
        EXPECT_EQ(priority.Nice, 0);
    }
}

TEST_F(UpdiMemoryTest, AnEmptyFlashImageSendsNoPage) {
    Connect("ATtiny1614");
    THexList flash = Image(16384);
    updi->ProgramFlash(flash);
    EXPECT_TRUE(Commands('Y').empty());
    EXPECT_EQ(Progress, (Progression{{0, 0}}));
}

TEST_F(UpdiMemoryTest, FlashIsReadInBlocksOf8KB) {
    const struct {
        const char* device;
        std::uint32_t base;
        std::uint32_t blocks, block;
    } cases[] = {
        {"ATmega4809", 0x4000, 6, 8192},
        {"ATtiny412", 0x8000, 1, 4096},
        {"AVR128DA28", 0x800000, 16, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        StartOver();
        Connect(c.device);
        const TDevice& device = DeviceNamed(c.device);
        for (std::size_t a = 0; a < Target().Flash().size(); ++a) Target().Flash()[a] = static_cast<std::uint8_t>(a * 7);
        THexList image = Image(static_cast<std::uint32_t>(device.FlashSize));
        updi->ReadFlash(image);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
        Progression progress{{device.FlashPageSize, device.FlashSize}};
        for (std::uint32_t i = 0; i < c.blocks; ++i) {
            expected.emplace_back(c.base + i * c.block, c.block);
            progress.emplace_back((i + 1) * c.block, device.FlashSize);
        }
        EXPECT_EQ(BlockReads(Commands('y')), expected);
        EXPECT_EQ(Progress, progress);
        EXPECT_TRUE(std::equal(Target().Flash().begin(), Target().Flash().end(), image.Values().begin()));
    }
}

TEST_F(UpdiMemoryTest, VerifyComparesWholeLinesUpToTheLastUsedByte) {
    Connect("ATtiny1614");
    THexList image = Image(16384);
    image.SetValue(0x0123, 0x55);
    Target().Flash()[0x0123] = 0x55;
    // Beyond the compared length.
    Target().Flash()[0x0200] = 0x00;
    updi->VerifyFlash(image, true);
    EXPECT_EQ(BlockReads(Commands('y')), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x8000, 0x130}}));
    EXPECT_TRUE(Statuses(image, 0x130, ps_verified));
    EXPECT_EQ(image.GetStatus(0x130), ps_normal);
    EXPECT_EQ(Progress, (Progression{{1, 1}}));

    // An empty image is compared with the whole Flash.
    THexList empty = Image(16384);
    const TRaised raised = Raised([&] { updi->VerifyFlash(empty, true); });
    EXPECT_EQ(raised.Message, "Flash: Verification Failed - 2 Errors");
    EXPECT_EQ(Commands('y').size(), 2u);
}

TEST_F(UpdiMemoryTest, TwentyFiveDifferencesListTwentyLines) {
    Connect("ATtiny1614");
    THexList image = Image(16384);
    for (std::uint32_t a = 0; a < 0x40; ++a) {
        image.SetValue(a, 0x11);
        Target().Flash()[a] = a < 25 ? 0x10 : 0x11;
    }
    const TRaised raised = Raised([&] { updi->VerifyFlash(image, true); });
    EXPECT_EQ(raised.Kind, TRaised::Other);
    EXPECT_EQ(raised.Message, "Flash: Verification Failed - 25 Errors");
    ASSERT_EQ(host.StatusLines.size(), 20u);
    EXPECT_EQ(host.StatusLines[0], "Verify Failed at 0000h: Read 10h - Should have been 11h");
    EXPECT_EQ(host.StatusLines[19], "Verify Failed at 0013h: Read 10h - Should have been 11h");
    EXPECT_TRUE(Statuses(image, 25, ps_failed));
    EXPECT_EQ(image.GetStatus(25), ps_verified);
    EXPECT_EQ(TakeWrites().back(), Bytes{':'});
    EXPECT_EQ(priority.Nice, 0);
}

// The chip's EEPROM may hold data where the image holds 0xFF: every page is
// written, so that what Program EEPROM reports done is on the chip and the
// verify, which compares the whole EEPROM, passes.
TEST_F(UpdiMemoryTest, EepromWritesEveryPageOverAChipHoldingData) {
    const struct {
        const char* device;
        std::uint8_t mode;
    } families[] = {{"ATtiny402", 4},  {"ATtiny1614", 4},  {"ATtiny3224", 4}, {"ATmega4809", 4}, {"AVR128DA48", 18},
                    {"AVR128DB28", 18}, {"AVR64DD32", 18}, {"AVR32EA32", 31}, {"AVR16EB32", 31}};
    const struct {
        const char* name;
        std::function<THexList(std::uint32_t size, std::uint32_t page)> make;
    } images[] = {
        {"data in the first line only",
         [](std::uint32_t size, std::uint32_t) {
             THexList image = Image(size);
             for (std::uint32_t a = 0; a < 16; ++a) image.SetValue(a, static_cast<std::uint8_t>(a));
             return image;
         }},
        {"pages of 0xFF between data", ImageWithHoles},
        {"all 0xFF", [](std::uint32_t size, std::uint32_t) { return Image(size); }},
    };
    for (const auto& family : families) {
        for (const auto& shape : images) {
            SCOPED_TRACE(std::string(family.device) + ", " + shape.name);
            StartOver();
            Connect(family.device);
            const TDevice& device = DeviceNamed(family.device);
            const auto size = static_cast<std::uint32_t>(device.EepromSize);
            const auto page = static_cast<std::uint32_t>(device.EepromPageSize);
            std::fill(Target().Eeprom().begin(), Target().Eeprom().end(), 0x55);
            THexList image = shape.make(size, page);
            updi->ProgramEEPROM(image);

            std::vector<TPageWrite> expected;
            Progression progress{{0, size / page}};
            for (std::uint32_t a = 0; a < size; a += page) {
                expected.push_back({0x1400 + a, page, family.mode});
                progress.emplace_back(a / page + 1, size / page);
            }
            EXPECT_EQ(PageWrites(Commands('H')), expected);
            EXPECT_EQ(Progress, progress);
            EXPECT_TRUE(std::equal(Target().Eeprom().begin(), Target().Eeprom().end(), image.Values().begin()));

            updi->VerifyEEPROM(image, true);
            EXPECT_TRUE(Statuses(image, size, ps_verified));
            EXPECT_EQ(BlockReads(Commands('h')),
                      (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x1400, size}}));
        }
    }
}

TEST_F(UpdiMemoryTest, EepromReadsBackWholeInOneBlock) {
    Connect("AVR16EB32");
    const TDevice& device = DeviceNamed("AVR16EB32");
    const auto size = static_cast<std::uint32_t>(device.EepromSize);
    for (std::uint32_t a = 0; a < size; ++a) Target().Eeprom()[a] = static_cast<std::uint8_t>(a * 3);
    THexList read = Image(size);
    updi->ReadEEPROM(read);
    EXPECT_TRUE(std::equal(read.Values().begin(), read.Values().end(), Target().Eeprom().begin()));
    EXPECT_TRUE(Statuses(read, size, ps_read));
    EXPECT_EQ(Progress, (Progression{{0, device.EepromSize}, {device.EepromPageSize, device.EepromSize}}));
}

TEST_F(UpdiMemoryTest, TheUserRowIsWrittenWholeWhereTheFamilyKeepsIt) {
    const struct {
        const char* device;
        std::uint32_t address, size;
        std::uint8_t mode;
        bool erased;
    } cases[] = {
        {"ATtiny1614", 0x1300, 32, 4, false}, {"ATmega4809", 0x1300, 64, 4, false},
        // 64-byte EEPROM pages, but the 32-byte row of every tinyAVR 2-series part.
        {"ATtiny3224", 0x1300, 32, 4, false},
        {"AVR128DB28", 0x1080, 32, 2, true},  {"AVR64EA28", 0x1080, 64, 15, false},
        {"AVR16EB14", 0x1200, 64, 15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        StartOver();
        Connect(c.device);
        THexList first = Image(c.size);
        for (std::uint32_t a = 0; a < c.size; ++a) first.SetValue(a, 0x0F);
        updi->ProgramUserRow(first);
        THexList row = Image(c.size);
        row.SetValue(1, 0xF0);
        updi->ProgramUserRow(row);
        const std::vector<Bytes> sent = TakeWrites();
        std::vector<Bytes> erases, writes;
        for (const Bytes& b : sent) {
            if (b[0] == 'n') erases.push_back(b);
            if (b[0] == 'H') writes.push_back(b);
        }
        EXPECT_EQ(PageWrites(writes), (std::vector<TPageWrite>{{c.address, c.size, c.mode}, {c.address, c.size, c.mode}}));
        EXPECT_EQ(erases.size(), c.erased ? 2u : 0u);
        if (c.erased) {
            EXPECT_EQ(erases[0], (Bytes{'n', 0x80, 0x10, 0x00, 0x08}));
        }
        // The second write replaced the first one, also where that cleared bits.
        EXPECT_TRUE(std::equal(Target().UserRow().begin(), Target().UserRow().end(), row.Values().begin()));
        EXPECT_EQ(Progress, (Progression{{0, 1}, {0, 1}}));

        updi->VerifyUserRow(row);
        EXPECT_TRUE(Statuses(row, c.size, ps_verified));
        THexList read = Image(c.size);
        updi->ReadUserRow(read);
        EXPECT_EQ(read.GetValue(1), 0xF0);
        EXPECT_TRUE(Statuses(read, c.size, ps_read));
        EXPECT_EQ(BlockReads(Commands('y')),
                  (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{c.address, c.size}, {c.address, c.size}}));
    }
}

TEST_F(UpdiMemoryTest, OnlyTheAvrEbHasABootRow) {
    Connect("AVR16EB14");
    THexList row = Image(64);
    row.SetValue(63, 0x42);
    updi->ProgramBootRow(row);
    EXPECT_EQ(PageWrites(Commands('H')), (std::vector<TPageWrite>{{0x1100, 64, 15}}));
    EXPECT_EQ(Target().BootRow()[63], 0x42);
    updi->VerifyBootRow(row);
    THexList read = Image(64);
    updi->ReadBootRow(read);
    EXPECT_EQ(read.GetValue(63), 0x42);
    EXPECT_EQ(BlockReads(Commands('y')), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x1100, 64}, {0x1100, 64}}));

    // Elsewhere the Boot Row address holds other rows (the signature row of an
    // AVR DA) or nothing at all: every Boot Row pass is refused before it sends anything.
    const struct {
        const char* name;
        std::function<void(TSmartUPDI&, THexList&)> pass;
    } passes[] = {
        {"program", [](TSmartUPDI& p, THexList& b) { p.ProgramBootRow(b); }},
        {"read", [](TSmartUPDI& p, THexList& b) { p.ReadBootRow(b); }},
        {"verify", [](TSmartUPDI& p, THexList& b) { p.VerifyBootRow(b); }},
    };
    for (const char* device : {"AVR128DA28", "ATtiny1614"}) {
        StartOver();
        Connect(device);
        for (const auto& pass : passes) {
            SCOPED_TRACE(std::string(device) + " " + pass.name);
            THexList image = Image(64);
            image.SetValue(0, 0x42);
            const TRaised refused = Raised([&] { pass.pass(*updi, image); });
            EXPECT_EQ(refused.Kind, TRaised::Isp);
            EXPECT_EQ(refused.Message, "This device has no such memory");
            EXPECT_EQ(refused.Detail, "MORVEX UPDI");
            EXPECT_TRUE(TakeWrites().empty());
            EXPECT_EQ(image.GetValue(1), 0xFF);
            EXPECT_EQ(image.GetStatus(0), ps_normal);
        }
    }
}

TEST_F(UpdiMemoryTest, EachVerifyReportsItsOwnArea) {
    const struct {
        const char* name;
        std::function<void(TSmartUPDI&, THexList&)> verify;
        std::vector<std::uint8_t>& (sim::TUpdiTarget::*memory)();
        std::uint32_t size;
        const char* line;
        const char* message;
    } cases[] = {
        {"EEPROM", [](TSmartUPDI& p, THexList& b) { p.VerifyEEPROM(b, true); }, &sim::TUpdiTarget::Eeprom, 512,
         "EEPROM Verify Failed at 0005h: Read 00h - Should have been FFh", "EEPROM: Verification Failed - 1 Errors"},
        {"User Row", [](TSmartUPDI& p, THexList& b) { p.VerifyUserRow(b); }, &sim::TUpdiTarget::UserRow, 64,
         "User Verify Failed at 0005h: Read 00h - Should have been FFh", "User Row: Verification Failed - 1 Errors"},
        {"Boot Row", [](TSmartUPDI& p, THexList& b) { p.VerifyBootRow(b); }, &sim::TUpdiTarget::BootRow, 64,
         "Bootrow Verify Failed at 0005h: Read 00h - Should have been FFh", "BootRow: Verification Failed - 1 Errors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartOver();
        Connect("AVR16EB14");
        host.StatusLines.clear();
        ((Target()).*(c.memory))()[5] = 0x00;
        THexList image = Image(c.size);
        const TRaised raised = Raised([&] { c.verify(*updi, image); });
        EXPECT_EQ(raised.Message, c.message);
        EXPECT_EQ(host.StatusLines, std::vector<std::string>{c.line});
        EXPECT_EQ(image.GetStatus(5), ps_failed);
        EXPECT_EQ(image.GetStatus(4), ps_verified);
    }
}

TEST_F(UpdiMemoryTest, TheSlowestClockWaitsEightSecondsForABlock) {
    const struct {
        std::uint8_t clock;
        std::uint16_t replyTimeout;
        std::int64_t waitedUs;
    } cases[] = {{3, 8, 8000000}, {1, 8, 1000000}, {1, 0, 8000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        StartOver();
        Connect("ATtiny1614");
        updi->UpdiClock = c.clock;
        ProgrammerGlobals().ReplyTimeout = c.replyTimeout;
        Firmware().SetFault('h', {Fault::Kind::Silence});
        THexList image = Image(256);
        const std::int64_t before = clock.Peek();
        const TRaised raised = Raised([&] { updi->ReadEEPROM(image); });
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "UPDI timed out : use Reset button to Reset UPDI");
        EXPECT_EQ(raised.Hint, "Check Leads and Connections, and UPDI Speed in Setup");
        EXPECT_GE(clock.Peek() - before, c.waitedUs);
        EXPECT_LT(clock.Peek() - before, c.waitedUs + 100000);
        EXPECT_EQ(priority.Nice, 0);
    }
}

TEST_F(UpdiMemoryTest, OperationsConnectFirstUnlessAutoProgramHoldsTheConnection) {
    Open("ATtiny1614");
    THexList image = Image(256);
    updi->ReadEEPROM(image);
    EXPECT_EQ(Commands(0xA3).size(), 1u);
    updi->InAutoProgram = true;
    updi->ReadEEPROM(image);
    updi->ProgramEEPROM(image);
    EXPECT_EQ(Commands(0xA3).size(), 0u);
}

TEST_F(UpdiMemoryTest, AnImageSmallerThanTheMemoryIsRefusedBeforeAnythingIsRead) {
    Connect("ATtiny1614");
    THexList image = Image(100);
    EXPECT_THROW(updi->ReadFlash(image), EISPException);
    EXPECT_THROW(updi->ReadEEPROM(image), EISPException);
    EXPECT_TRUE(Commands('y').empty());
}

}  // namespace
}  // namespace telvari::test
