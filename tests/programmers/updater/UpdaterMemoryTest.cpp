#include <gtest/gtest.h>

#include <algorithm>

#include "programmers/protocol/TestImages.h"
#include "programmers/updater/UpdaterFixture.h"

namespace telvari::test {
namespace {

int FramesStarting(const std::vector<Bytes>& frames, std::initializer_list<std::uint8_t> firsts) {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const Bytes& f) {
        return std::find(firsts.begin(), firsts.end(), f[0]) != firsts.end();
    }));
}

struct TShape {
    const char* Name;
    std::vector<TRegion> Regions;
};

const TShape Shapes[] = {
    {"blank", {}},
    {"one byte", {{200, 1}}},
    {"holes", {{0, 10}, {1000, 300}, {8100, 92}}},
    {"full", {{0, 8192}}},
};

TEST_F(UpdaterTest, PagedFlashIsWrittenPageByPageSkippingBlankPagesAndVerifies) {
    for (const TShape& shape : Shapes) {
        SCOPED_TRACE(shape.Name);
        FreshBus();
        Connect();
        THexList image = Filled(8192, shape.Regions);
        int pages = 0;
        for (std::uint32_t p = 0; p < 128; ++p)
            if (std::any_of(image.Values().begin() + p * 64, image.Values().begin() + (p + 1) * 64,
                            [](std::uint8_t b) { return b != 0xFF; }))
                ++pages;

        priority.Lowered = false;
        updater->ProgramFlash(image);
        EXPECT_EQ(Target().Flash(), ValuesOf(image));
        EXPECT_EQ(FramesStarting(FramesIn(), {0x4C}), pages);
        EXPECT_EQ(FramesStarting(FramesIn(), {0x40, 0x48}), pages * 64);
        EXPECT_TRUE(priority.Lowered);
        EXPECT_EQ(priority.Nice, 0);
        // The count first, then one report after every page, written or not.
        ASSERT_EQ(Progress.size(), 129u);
        EXPECT_EQ(Progress.front(), std::make_pair(0, pages));
        EXPECT_EQ(Progress.back(), std::make_pair(pages, pages));

        updater->VerifyFlash(image, false);
        EXPECT_TRUE(AllStatus(image, ps_verified));
        EXPECT_EQ(Pins().BaudRate, 921600u);
        EXPECT_EQ(updater->BitDelay, 3u);
    }
}

TEST_F(UpdaterTest, PageIsLoadedByteByByteAndWrittenAtItsWordAddress) {
    Connect();
    THexList image = Filled(8192, {{192, 64}});
    const std::int64_t start = clock.Peek();
    updater->ProgramFlash(image);
    const std::vector<Bytes> frames = FramesIn();
    ASSERT_EQ(frames.size(), 65u);
    EXPECT_EQ(frames[0], (Bytes{0x40, 0xFF, 0x00, Pattern(192)}));
    EXPECT_EQ(frames[1], (Bytes{0x48, 0xFF, 0x00, Pattern(193)}));
    EXPECT_EQ(frames[63], (Bytes{0x48, 0xFF, 0x1F, Pattern(255)}));
    EXPECT_EQ(frames[64], (Bytes{0x4C, 0x00, 0x60, 0xFF}));
    // Twice the device's Flash delay of 5 ms.
    EXPECT_GE(clock.Peek() - start, 10'000);
}

TEST_F(UpdaterTest, FlashVerifyMarksEveryByteAndCountsTheMismatches) {
    const THexList full = Filled(8192, {{0, 8192}});
    const auto nonZero = static_cast<int>(
        std::count_if(full.Values().begin(), full.Values().end(), [](std::uint8_t b) { return b != 0x00; }));
    const struct {
        const char* Case;
        std::function<void(sim::TPinTarget&)> Spoil;
        int Errors;
    } cases[] = {
        {"three bytes changed",
         [](sim::TPinTarget& c) {
             for (std::uint32_t a : {0u, 4097u, 8191u}) c.Target().Flash()[a] ^= 0x01;
         },
         3},
        // A locked part reads 0x00.
        {"locked", [](sim::TPinTarget& c) { c.Target().Lock(); }, nonZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        FreshBus();
        Connect();
        THexList image = full;
        updater->ProgramFlash(image);
        c.Spoil(Controller());
        const TRaised raised = Raised([&] { updater->VerifyFlash(image, false); });
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "Flash Failed Verify - " + std::to_string(c.Errors) + " errors found!");
        EXPECT_EQ(raised.Detail, "UPDATER");
        EXPECT_EQ(raised.Hint, "");
        int failed = 0;
        for (std::uint32_t a = 0; a < 8192; ++a) {
            if (image.GetStatus(a) == ps_failed) ++failed;
            else EXPECT_EQ(image.GetStatus(a), ps_verified) << a;
        }
        EXPECT_EQ(failed, c.Errors);
        EXPECT_TRUE(host.StatusLines.empty());
        ASSERT_EQ(Progress.size(), 8192u + 129u + 1u);
    }
}

TEST_F(UpdaterTest, ReadFlashFillsTheValuesAndLeavesTheStatuses) {
    Connect();
    for (std::uint32_t a = 0; a < 8192; ++a) Target().Flash()[a] = Pattern(a);
    THexList image = Image(8192);
    updater->ReadFlash(image);
    EXPECT_EQ(ValuesOf(image), Target().Flash());
    EXPECT_TRUE(AllStatus(image, ps_normal));
    EXPECT_EQ(FramesIn().front(), (Bytes{0xAC, 0x53, 0xFF, 0xFF}));
    std::vector<std::pair<int, int>> expected;
    for (int unit = 0; unit < 16; ++unit) expected.emplace_back(unit, 16);
    EXPECT_EQ(Progress, expected);
}

TEST_F(UpdaterTest, ByteWiseFlashIsWrittenByteByByteSkippingBlankBytes) {
    const TDevice& byteWise = DeviceNamed("AT90S8515");
    Connect(byteWise);
    THexList image = Filled(8192, {{0, 5}, {4000, 40}, {8190, 2}});
    const std::int64_t start = clock.Peek();
    updater->ProgramFlash(image);
    EXPECT_EQ(Target().Flash(), ValuesOf(image));
    EXPECT_EQ(Pins().BaudRate, 19200u);
    EXPECT_EQ(FramesStarting(FramesIn(), {0x40, 0x48}), 47);
    EXPECT_EQ(FramesIn()[1], (Bytes{0x48, 0x00, 0x00, Pattern(1)}));
    // Five times the device's Flash delay of 3 ms after each byte.
    EXPECT_GE(clock.Peek() - start, 47 * 15'000);
    ASSERT_EQ(Progress.size(), 8192u);
    EXPECT_EQ(Progress[4000], std::make_pair(4000, 8192));
    updater->VerifyFlash(image, false);
    EXPECT_TRUE(AllStatus(image, ps_verified));
}

TEST_F(UpdaterTest, EepromIsWrittenReadAndVerifiedByteByByte) {
    Connect();
    THexList image = Filled(512, {{0, 3}, {100, 50}, {511, 1}});
    updater->ProgramEEPROM(image);
    EXPECT_EQ(Target().Eeprom(), ValuesOf(image));
    ASSERT_EQ(Progress.size(), 512u);
    EXPECT_EQ(Progress[100], std::make_pair(100, 512));

    THexList read = Image(512);
    updater->ReadEEPROM(read);
    EXPECT_EQ(ValuesOf(read), ValuesOf(image));
    updater->VerifyEEPROM(image, false);
    EXPECT_TRUE(AllStatus(image, ps_verified));
    EXPECT_TRUE(host.StatusLines.empty());
}

TEST_F(UpdaterTest, EepromBytesSetBackToBlankDoNotCostTheNextByte) {
    Connect();
    for (std::uint32_t a = 0; a < 512; ++a) Target().Eeprom()[a] = Pattern(a);
    THexList image = Image(512);
    // Blank bytes between data bytes, and the values that cannot be polled.
    for (std::uint32_t a = 1; a < 64; a += 2) image.SetValue(a, Pattern(a));
    image.SetValue(200, 0x7F);
    image.SetValue(201, 0x80);
    updater->ProgramEEPROM(image);
    EXPECT_EQ(Target().Eeprom(), ValuesOf(image));
}

TEST_F(UpdaterTest, EepromVerifyListsEachMismatch) {
    Connect();
    THexList image = Filled(512, {{0, 512}});
    updater->ProgramEEPROM(image);
    Target().Eeprom()[5] = 0x12;
    Target().Eeprom()[0x1FF] = 0xFF;
    const TRaised raised = Raised([&] { updater->VerifyEEPROM(image, false); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "EEPROM Failed Verify- 2 errors found!");
    EXPECT_EQ(raised.Detail, "UPDATER");
    char first[80], second[80];
    std::snprintf(first, sizeof first, "Verify Failed at 0005h: Read 12h - Should have been %02Xh", Pattern(5));
    std::snprintf(second, sizeof second, "Verify Failed at 01FFh: Read FFh - Should have been %02Xh", Pattern(0x1FF));
    EXPECT_EQ(host.StatusLines, (std::vector<std::string>{first, second}));
    EXPECT_EQ(image.GetStatus(5), ps_failed);
    EXPECT_EQ(image.GetStatus(6), ps_verified);
}

TEST_F(UpdaterTest, AbortedFlashWriteRestoresThePriority) {
    Connect();
    THexList image = Filled(8192, {{0, 8192}});
    OnProgress = [](int position, int) {
        if (position == 2) throw EAbortOp("Operation Aborted");
    };
    EXPECT_THROW(updater->ProgramFlash(image), EAbortOp);
    EXPECT_TRUE(priority.Lowered);
    EXPECT_EQ(priority.Nice, 0);
    EXPECT_EQ(FramesStarting(FramesIn(), {0x4C}), 2);
}

// The calls the firmware update makes, in its order.
void Update(TISPUpdate& updater, THexList& image) {
    ASSERT_TRUE(updater.OpenProgrammer());
    updater.ConnectTarget();
    std::string sig;
    updater.ReadSignature(sig);
    ASSERT_TRUE(sim::ProgrammerControllerDevice().HasSignature(sig)) << sig;
    updater.ChipErase();
    if (updater.ReadFuseLowOrExt(false) != 0x6F) {
        updater.WriteFuseLowOrExt(0x6F, false);
        updater.WriteFuseHigh(0xD9);
    }
    updater.ProgramFlash(image);
    updater.VerifyFlash(image, false);
    updater.WriteLockBits(0xFC);
    updater.CloseProgrammer();
}

TEST_F(UpdaterTest, FirmwareUpdateRewritesTheControllerAndLetsItRun) {
    const struct {
        const char* Controller;
        bool Shipped;
    } cases[] = {{"as shipped", true}, {"new", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Controller);
        FreshBus();
        if (c.Shipped) {
            AddProgrammer("QT000001");
        } else {
            AddProgrammer("QT000001", sim::ProgrammerControllerDevice());
        }
        MakeUpdater();
        THexList image = Filled(8192, {{0, 3000}, {7000, 10}});
        Update(*updater, image);
        EXPECT_EQ(Target().Flash(), ValuesOf(image));
        EXPECT_EQ(Target().LowFuse(), 0x6F);
        EXPECT_EQ(Target().HighFuse(), 0xD9);
        EXPECT_EQ(Target().LockByte(), 0xFC);
        EXPECT_EQ(FramesStarting(FramesIn(), {0xAC}) - 2 - (c.Shipped ? 0 : 3), 1) << "enable, erase, lock";
        EXPECT_FALSE(Controller().HeldInReset());
        EXPECT_FALSE(Pins().Open);
    }
}

}  // namespace
}  // namespace telvari::test
