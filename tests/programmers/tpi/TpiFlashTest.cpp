#include <vector>

#include "programmers/tpi/TpiRig.h"

namespace telvari::test {
namespace {

using Kind = sim::TFirmwareFault::Kind;

// Progress as the driver reported it.
struct TProgressLog {
    std::vector<std::pair<int, int>> Steps;
    void Attach(TISPProgrammer& programmer) {
        programmer.SetOnProgress([this](int position, int total) { Steps.emplace_back(position, total); });
    }
};

TEST_F(TpiRig, ProgramFlashSendsOneWordPerCommandAndSkipsErasedWords) {
    Open("ATtiny10");
    THexList image = Image(1024);
    for (std::uint32_t address = 0; address <= 0xFE; address += 6) image.SetValue(address, 0x40);
    TProgressLog progress;
    progress.Attach(*tpi);

    tpi->ProgramFlash(image);

    std::vector<Bytes> expected{SessionCheck};
    for (std::uint32_t page = 0; page < 128; ++page) {
        const std::uint8_t low = image.GetValue(2 * page), high = image.GetValue(2 * page + 1);
        if (low == 0xFF && high == 0xFF) continue;
        const std::uint32_t address = 0x4000 + 2 * page;
        expected.push_back({'M', 2, 0, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                            low, high});
    }
    EXPECT_EQ(TakeWrites(), expected);
    ASSERT_EQ(progress.Steps.size(), 129u);
    EXPECT_EQ(progress.Steps.front(), std::make_pair(0, 128));
    EXPECT_EQ(progress.Steps.back(), std::make_pair(128, 128));
    EXPECT_EQ(std::vector<std::uint8_t>(Target().Flash().begin(), Target().Flash().end()),
              std::vector<std::uint8_t>(image.Values().begin(), image.Values().end()));
}

struct TDeviceCase {
    const char* Device;
    std::uint32_t FlashSize;
};

TEST_F(TpiRig, ImagesWithHolesGoThroughWriteReadAndVerify) {
    const TDeviceCase cases[] = {{"ATtiny4", 512}, {"ATtiny10", 1024}, {"ATtiny20", 2048}, {"ATtiny40", 4096}};
    for (const TDeviceCase& c : cases) {
        SCOPED_TRACE(c.Device);
        FreshBus();
        Open(c.Device);
        THexList image = Image(c.FlashSize);
        for (std::uint32_t a = 0; a < 0x40; ++a) image.SetValue(a, static_cast<std::uint8_t>(a));
        for (std::uint32_t a = c.FlashSize / 2; a < c.FlashSize / 2 + 7; ++a) image.SetValue(a, 0x5A);
        image.SetValue(c.FlashSize - 1, 0x00);

        tpi->ProgramFlash(image);
        EXPECT_EQ(std::vector<std::uint8_t>(Target().Flash().begin(), Target().Flash().end()),
                  std::vector<std::uint8_t>(image.Values().begin(), image.Values().end()));

        THexList read = Image(c.FlashSize);
        priority.Lowered = false;
        TakeWrites();
        tpi->ReadFlash(read);
        EXPECT_TRUE(priority.Lowered);
        EXPECT_EQ(priority.Nice, 0);
        const std::uint32_t count = c.FlashSize;
        EXPECT_EQ(TakeWrites().back(), (Bytes{'m', static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                                              0x00, 0x40}));
        for (std::uint32_t a = 0; a < c.FlashSize; ++a) {
            ASSERT_EQ(read.GetValue(a), image.GetValue(a)) << a;
            ASSERT_EQ(read.GetStatus(a), ps_read) << a;
        }

        tpi->VerifyFlash(image, true);
        for (std::uint32_t a = 0; a < c.FlashSize; ++a) ASSERT_EQ(image.GetStatus(a), ps_verified) << a;
        tpi->CloseProgrammer();
    }
}

// The ATtiny20 and ATtiny40 write a group of two or four words once the last word
// of the group is latched: every word must arrive with its whole group.
struct TWordImage {
    const char* Name;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> Bytes;  // address (from the Flash end when
                                                                  // at or above 0x8000), value
};

TEST_F(TpiRig, EveryWordReachesTheFlashWhateverTheChipsWriteGroup) {
    std::vector<TWordImage> images = {
        {"a 66-byte program: an odd number of words", {}},
        {"single words whose partners are erased", {{0x02, 0x12}, {0x0D, 0x34}, {0x16, 0x56}, {0x1B, 0x78}}},
        {"a lone word in the last group of the Flash", {{0x8000 + 1, 0x9A}}},
        {"a byte of 0xFF among data", {{0x20, 0xFF}, {0x21, 0x00}, {0x27, 0x01}}},
    };
    for (std::uint32_t a = 0; a < 66; ++a) images[0].Bytes.emplace_back(a, static_cast<std::uint8_t>(a * 7));
    for (const char* device : {"ATtiny4", "ATtiny5", "ATtiny9", "ATtiny10", "ATtiny20", "ATtiny40"}) {
        for (const TWordImage& c : images) {
            SCOPED_TRACE(std::string(device) + ", " + c.Name);
            FreshBus();
            Open(device);
            const auto size = static_cast<std::uint32_t>(DeviceNamed(device).FlashSize);
            THexList image = Image(size);
            for (const auto& [address, value] : c.Bytes)
                image.SetValue(address >= 0x8000 ? size - (address - 0x8000) : address, value);

            tpi->ProgramFlash(image);

            EXPECT_EQ(std::vector<std::uint8_t>(Target().Flash().begin(), Target().Flash().end()),
                      std::vector<std::uint8_t>(image.Values().begin(), image.Values().end()));
            tpi->CloseProgrammer();
        }
    }
}

TEST_F(TpiRig, WritesGoOutInWholeAlignedGroupsAndSkipOnlyErasedOnes) {
    struct TGroupCase {
        const char* Device;
        std::uint8_t Group;
    };
    for (const TGroupCase& c : {TGroupCase{"ATtiny10", 2}, TGroupCase{"ATtiny20", 4}, TGroupCase{"ATtiny40", 8}}) {
        SCOPED_TRACE(c.Device);
        FreshBus();
        Open(c.Device);
        THexList image = Image(static_cast<std::uint32_t>(DeviceNamed(c.Device).FlashSize));
        image.SetValue(0x0A, 0x11);
        image.SetValue(0x41, 0x22);

        tpi->ProgramFlash(image);

        std::vector<Bytes> expected{SessionCheck};
        for (std::uint32_t address : {0x0Au, 0x41u}) {
            const std::uint32_t first = address / c.Group * c.Group;
            Bytes command = {'M', c.Group, 0, static_cast<std::uint8_t>(0x4000 + first),
                             static_cast<std::uint8_t>((0x4000 + first) >> 8)};
            for (std::uint32_t a = first; a < first + c.Group; ++a) command.push_back(image.GetValue(a));
            expected.push_back(command);
        }
        EXPECT_EQ(TakeWrites(), expected);
        tpi->CloseProgrammer();
    }
}

TEST_F(TpiRig, EmptyImageWritesNothing) {
    Open("ATtiny10");
    THexList image = Image(1024);
    TProgressLog progress;
    progress.Attach(*tpi);
    tpi->ProgramFlash(image);
    EXPECT_TRUE(TakeWrites().empty());
    EXPECT_EQ(progress.Steps, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(TpiRig, WordsAreWrittenOverWhatTheFlashHolds) {
    // Without an erase a write can only clear bits.
    Open("ATtiny10");
    Target().Flash()[0] = 0x0F;
    THexList image = Image(1024);
    image.SetValue(0, 0xF0);
    image.SetValue(1, 0x3C);
    tpi->ProgramFlash(image);
    EXPECT_EQ(Target().Flash()[0], 0x00);
    EXPECT_EQ(Target().Flash()[1], 0x3C);
    EXPECT_THROW(tpi->VerifyFlash(image, true), EVerifyError);
}

TEST_F(TpiRig, VerifyListsTheFirstTwentyDifferences) {
    Open("ATtiny10");
    THexList image = Image(1024);
    for (std::uint32_t a = 0; a < 0x100; ++a) image.SetValue(a, 0x11);
    tpi->ProgramFlash(image);
    for (std::uint32_t a = 0x10; a < 0x10 + 25; ++a) Target().Flash()[a] = 0x10;
    TakeWrites();

    const TRaised raised = Raised([&] { tpi->VerifyFlash(image, true); });
    EXPECT_EQ(raised.Kind, TRaised::Other);
    EXPECT_EQ(raised.Message, "Flash: Verification Failed - 25 Errors");
    ASSERT_EQ(host.StatusLines.size(), 20u);
    EXPECT_EQ(host.StatusLines.front(), "Verify Failed at 0010h: Read 10h - Should have been 11h");
    EXPECT_EQ(host.StatusLines.back(), "Verify Failed at 0023h: Read 10h - Should have been 11h");
    EXPECT_EQ(image.GetStatus(0x0F), ps_verified);
    EXPECT_EQ(image.GetStatus(0x10 + 24), ps_failed);
    EXPECT_EQ(priority.Nice, 0);
    // Only the image's used lines are read, and the programmer shows the failure.
    const std::vector<Bytes> writes = TakeWrites();
    EXPECT_EQ(writes[writes.size() - 2], (Bytes{'m', 0x00, 0x01, 0x00, 0x40}));
    EXPECT_EQ(writes.back(), (Bytes{':'}));
}

TEST_F(TpiRig, VerifyOfAnEmptyImageComparesTheWholeFlash) {
    Open("ATtiny10");
    Target().Flash()[1023] = 0x7E;
    THexList image = Image(1024);
    const TRaised raised = Raised([&] { tpi->VerifyFlash(image, true); });
    EXPECT_EQ(raised.Message, "Flash: Verification Failed - 1 Errors");
    EXPECT_EQ(host.StatusLines, (std::vector<std::string>{"Verify Failed at 03FFh: Read 7Eh - Should have been FFh"}));
}

struct TReadFaultCase {
    const char* Name;
    Kind FaultKind;
    std::uint8_t Value;
};

TEST_F(TpiRig, BlockReadThatNeverCompletesTimesOut) {
    const TReadFaultCase cases[] = {
        {"silence", Kind::Silence, 0},
        {"short read", Kind::ShortRead, 3},
        {"error code instead of the reply", Kind::ErrorCode, 'C'},
    };
    Open("ATtiny10");
    for (const TReadFaultCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fault('m', c.FaultKind, c.Value);
        THexList read = Image(1024);
        const std::int64_t before = clock.Peek();
        const TRaised raised = Raised([&] { tpi->ReadFlash(read); });
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "UPDI timed out : use Reset button to Reset UPDI");
        EXPECT_EQ(raised.Hint, "Check Leads and Connections");
        EXPECT_EQ(raised.Detail, "MORVEX TPI");
        // The reply wait the open left: 16 eighths of a second.
        EXPECT_GE(clock.Peek() - before, 2000000);
        EXPECT_LT(clock.Peek() - before, 2100000);
        EXPECT_EQ(priority.Nice, 0);
        EXPECT_EQ(read.GetStatus(0), ps_normal);
        EXPECT_EQ(Waiting(), 0u);
    }

    // At the slowest clock the wait is 8 s whatever was set before.
    tpi->UpdiClock = 3;
    Fault('m', Kind::Silence);
    THexList read = Image(1024);
    const std::int64_t before = clock.Peek();
    EXPECT_THROW(tpi->ReadFlash(read), EISPException);
    EXPECT_EQ(ProgrammerGlobals().ReplyTimeout, 64);
    EXPECT_GE(clock.Peek() - before, 8000000);
    EXPECT_LT(clock.Peek() - before, 8100000);

    // The link is in step again afterwards.
    tpi->ReadFlash(read);
    EXPECT_EQ(read.GetStatus(0), ps_read);
}

TEST_F(TpiRig, BlockReadOnAnUnpluggedProgrammerFailsAtOnceWithTheLinkTimeOut) {
    Open("ATtiny10");
    Bus().Unplug(0);
    // The block read itself: the read commands before it would fail first on the
    // one-byte wait, which has the other text.
    std::vector<std::uint8_t> dest(64);
    const std::int64_t before = clock.Peek();
    const TRaised raised = Raised([&] { tpi->ReadBlock(dest, 'm', 0, 64, 0); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "UPDI timed out : use Reset button to Reset UPDI");
    EXPECT_EQ(raised.Hint, "Check Leads and Connections");
    EXPECT_LT(clock.Peek() - before, 100000);
}

TEST_F(TpiRig, FailedPageWriteStopsTheWrite) {
    Open("ATtiny10");
    THexList image = Image(1024);
    for (std::uint32_t a = 0; a < 8; ++a) image.SetValue(a, 0x00);
    Tpi().SetFault('M', {Kind::ErrorCode, 'C', 2});
    const TRaised raised = Raised([&] { tpi->ProgramFlash(image); });
    EXPECT_EQ(raised.Kind, TRaised::NotFound);
    EXPECT_EQ(raised.Message, "No Target: Check Connections and Reset Programmer");
    const std::vector<Bytes> writes = TakeWrites();
    ASSERT_EQ(writes.size(), 2u) << "the session check and the first page";
    EXPECT_EQ(writes.front(), SessionCheck);
    EXPECT_EQ(Target().Flash()[0], 0xFF);
}

TEST_F(TpiRig, OperationsInAutoProgramSkipTheConnect) {
    Open("ATtiny10");
    tpi->InAutoProgram = true;
    THexList image = Image(1024);
    tpi->ReadFlash(image);
    tpi->VerifyFlash(image, true);
    for (const Bytes& write : TakeWrites()) EXPECT_NE(write.front(), 0xA3);
}

}  // namespace
}  // namespace telvari::test
