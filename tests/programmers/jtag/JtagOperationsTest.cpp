#include <algorithm>

#include "programmers/jtag/JtagRig.h"

namespace telvari::test {
namespace {

using JtagOperationsTest = JtagRig;
using sim::TFirmwareFault;

// The bridge writes that start with a block command letter, in order.
std::vector<Bytes> CommandsOf(const std::vector<Bytes>& writes, std::uint8_t letter) {
    std::vector<Bytes> found;
    for (const Bytes& write : writes)
        if (!write.empty() && write[0] == letter) found.push_back(write);
    return found;
}

// An image with data here and there: the first byte, a byte in the middle of a
// page, the last byte of the memory; everything else 0xFF.
THexList ImageWithHoles(std::uint32_t size) {
    THexList image;
    image.SetSize(size);
    image.SetValue(0, 0x0C);
    image.SetValue(size / 2 + 77, 0x5A);
    image.SetValue(size - 1, 0x00);
    return image;
}

struct TFlashCase {
    const char* Device;
    std::uint16_t PageSize;
    // The page read asks for one byte more and drops it.
    bool LeadingByte;
};

class JtagFlashTest : public JtagRig, public ::testing::WithParamInterface<TFlashCase> {};

TEST_P(JtagFlashTest, ProgramReadAndVerifyMatchTheTarget) {
    const TFlashCase& c = GetParam();
    Open(c.Device);
    const std::uint32_t size = static_cast<std::uint32_t>(DeviceNamed(c.Device).FlashSize);
    THexList image = ImageWithHoles(size);
    std::vector<std::pair<int, int>> progress;
    jtag->SetOnProgress([&](int position, int total) { progress.emplace_back(position, total); });

    jtag->ProgramFlash(image);
    EXPECT_TRUE(std::equal(image.Values().begin(), image.Values().end(), Target().Flash().begin()));
    const auto writes = TakeWrites();
    ASSERT_EQ(CommandsOf(writes, '7').size(), 3u) << "pages of 0xFF are skipped";
    EXPECT_EQ(progress.front(), std::make_pair(0, 3));
    EXPECT_EQ(progress.back(), std::make_pair(3, 3));
    EXPECT_FALSE(Firmware().Engaged()) << "the operation leaves programming mode";
    EXPECT_EQ(Firmware().PowerLevel(), 0);

    THexList read = Image(size);
    host.ProcessMessagesCalls = 0;
    jtag->ReadFlash(read);
    EXPECT_EQ(host.ProcessMessagesCalls, static_cast<int>(size / c.PageSize)) << "window events after each page";
    EXPECT_TRUE(std::equal(image.Values().begin(), image.Values().end(), read.Values().begin()));
    EXPECT_EQ(read.GetStatus(size - 1), ps_read);
    const auto reads = CommandsOf(TakeWrites(), '6');
    ASSERT_EQ(reads.size(), size / c.PageSize);
    const std::uint16_t asked = c.LeadingByte ? c.PageSize + 1 : c.PageSize;
    EXPECT_EQ((reads[1][4] << 8) | reads[1][5], asked);

    jtag->VerifyFlash(image, true);
    EXPECT_EQ(image.GetStatus(size / 2 + 77), ps_verified);
    EXPECT_EQ(image.GetStatus(5), ps_verified);
    EXPECT_TRUE(priority.Lowered);
    EXPECT_EQ(priority.Nice, 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, JtagFlashTest,
                         ::testing::Values(TFlashCase{"ATmega128", 256, true}, TFlashCase{"ATmega1281", 256, false},
                                           TFlashCase{"ATmega16", 128, true}, TFlashCase{"ATmega2560", 256, false}));

TEST_F(JtagOperationsTest, PagesAboveOneHundredTwentyEightKilobytesCarryTheExtensionByte) {
    Open("ATmega2560");
    THexList image = Image(262144);
    image.SetValue(511 * 256, 0x11);
    image.SetValue(512 * 256, 0x22);
    jtag->ProgramFlash(image);
    const auto pages = CommandsOf(TakeWrites(), '7');
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), 6u + 256u) << "a page and its command leave in one bridge write";
    EXPECT_EQ(Bytes(pages[0].begin(), pages[0].begin() + 6), (Bytes{'7', 0, 0xFF, 0x80, 0x01, 0x00}));
    EXPECT_EQ(Bytes(pages[1].begin(), pages[1].begin() + 6), (Bytes{'7', 1, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(Target().Flash()[511 * 256], 0x11);
    EXPECT_EQ(Target().Flash()[512 * 256], 0x22);
    EXPECT_EQ(Target().Flash()[0], 0xFF) << "page 512 does not land on page 0";
}

TEST_F(JtagOperationsTest, AnEmptyFlashImageWritesNoPage) {
    Open("ATmega128");
    std::vector<std::pair<int, int>> progress;
    jtag->SetOnProgress([&](int position, int total) { progress.emplace_back(position, total); });
    THexList image = Image(131072);
    jtag->ProgramFlash(image);
    EXPECT_TRUE(CommandsOf(TakeWrites(), '7').empty());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(JtagOperationsTest, FlashAlreadyProgrammedOnlyLosesBitsUntilErased) {
    Open("ATmega1281");
    Target().Flash()[3] = 0x0F;
    THexList image = Image(131072);
    image.SetValue(3, 0xF0);
    jtag->ProgramFlash(image);
    EXPECT_EQ(Target().Flash()[3], 0x00);
    jtag->ChipErase();
    EXPECT_EQ(Target().Flash()[3], 0xFF);
    jtag->ProgramFlash(image);
    EXPECT_EQ(Target().Flash()[3], 0xF0);
}

struct TVerifyCase {
    int Differences;
    std::size_t Lines;
};

class JtagVerifyTest : public JtagRig, public ::testing::WithParamInterface<TVerifyCase> {};

TEST_P(JtagVerifyTest, FlashDifferencesAreMarkedCountedAndListed) {
    const TVerifyCase& c = GetParam();
    Open("ATmega1281");
    host.StatusLines.clear();
    THexList image = Image(131072);
    for (int i = 0; i < c.Differences; ++i) image.SetValue(0x100 + static_cast<std::uint32_t>(i), 0x42);
    EXPECT_EQ(Raised([&] { jtag->VerifyFlash(image, false); }).Message,
              "Flash: Verification Failed - " + std::to_string(c.Differences) + " Errors");
    EXPECT_EQ(host.StatusLines.size(), c.Lines);
    EXPECT_EQ(CommandsOf(TakeWrites(), ':').size(), 1u) << "the programmer shows the failure";
    EXPECT_EQ(host.StatusLines.front(), "Verify Failed at 0100h: Read FFh - Should have been 42h");
    EXPECT_EQ(image.GetStatus(0x100), ps_failed);
    EXPECT_EQ(image.GetStatus(0xFF), ps_verified);
    EXPECT_EQ(priority.Nice, 0) << "restored after the error";
}

INSTANTIATE_TEST_SUITE_P(Counts, JtagVerifyTest, ::testing::Values(TVerifyCase{1, 1}, TVerifyCase{25, 20}));

TEST_F(JtagOperationsTest, EepromProgramReadAndVerify) {
    Open("ATmega128");
    THexList image = ImageWithHoles(4096);
    jtag->ProgramEEPROM(image);
    EXPECT_TRUE(std::equal(image.Values().begin(), image.Values().end(), Target().Eeprom().begin()));
    const auto writes = CommandsOf(TakeWrites(), '8');
    ASSERT_EQ(writes.size(), 1024u) << "every 4-byte block goes out, 0xFF too";
    EXPECT_EQ(writes[1], (Bytes{'8', 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}));

    Target().Eeprom()[9] = 0x99;
    THexList read = Image(4096);
    jtag->ReadEEPROM(read);
    EXPECT_EQ(read.GetValue(9), 0x99);
    EXPECT_EQ(read.GetValue(0), 0x0C);
    EXPECT_EQ(read.GetStatus(4095), ps_read);
    EXPECT_EQ(CommandsOf(TakeWrites(), '5').size(), 64u);

    host.StatusLines.clear();
    EXPECT_EQ(Raised([&] { jtag->VerifyEEPROM(image, true); }).Message, "EEPROM: Verification Failed");
    EXPECT_EQ(host.StatusLines, (std::vector<std::string>{"Verify Failed at 0009h: Read 99h - Should have been FFh"}));
    EXPECT_EQ(image.GetStatus(9), ps_failed);
    EXPECT_EQ(image.GetStatus(0), ps_verified);
    Target().Eeprom()[9] = 0xFF;
    jtag->VerifyEEPROM(image, true);
}

TEST_F(JtagOperationsTest, FusesAndLockBits) {
    Open("ATmega128");
    jtag->WriteFuseLowOrExt(0xE4, false);
    jtag->WriteFuseLowOrExt(0xFD, true);
    jtag->WriteFuseHigh(0x89);
    EXPECT_EQ(Target().LowFuse(), 0xE4);
    EXPECT_EQ(Target().ExtFuse(), 0xFD);
    EXPECT_EQ(Target().HighFuse(), 0x89);
    EXPECT_EQ(jtag->ReadFuseLowOrExt(false), 0xE4);
    EXPECT_EQ(jtag->ReadFuseLowOrExt(true), 0xFD);
    EXPECT_EQ(jtag->ReadFuseHigh(), 0x89);

    jtag->WriteLockBits(0x3C);
    EXPECT_EQ(Target().LockByte(), 0xFC) << "the two upper bits are always written as 1";
    EXPECT_EQ(jtag->ReadLockBits(), 0xFC);
    EXPECT_FALSE(Firmware().Engaged());
}

TEST_F(JtagOperationsTest, ALockedTargetKeepsItsMemoriesUntilErased) {
    Open("ATmega1281");
    Target().Flash()[0] = 0x12;
    Target().Lock();
    THexList read = Image(131072);
    jtag->ReadFlash(read);
    EXPECT_EQ(read.GetValue(0), 0x00) << "a locked part shows zeros";
    THexList image = Image(131072);
    image.SetValue(0x200, 0x00);
    jtag->ProgramFlash(image);
    EXPECT_EQ(Target().Flash()[0x200], 0xFF);
    jtag->ChipErase();
    EXPECT_EQ(Target().LockByte(), 0xFF);
    EXPECT_EQ(Target().Flash()[0], 0xFF);
}

struct TFusePollCase {
    int BusyReads;
    bool Succeeds;
};

class JtagFusePollTest : public JtagRig, public ::testing::WithParamInterface<TFusePollCase> {};

TEST_P(JtagFusePollTest, TheFuseWriteReadsItsCompletionAtMostTenTimes) {
    Open("ATmega128");
    Jtag().SetBusyReads(GetParam().BusyReads);
    const TRaised raised = Raised([&] { jtag->WriteFuseHigh(0x99); });
    if (GetParam().Succeeds) {
        EXPECT_EQ(raised.Kind, TRaised::None) << raised.Message;
    } else {
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "Fuse Write Failed - not in Programming Mode");
        EXPECT_EQ(raised.Detail, "");
        EXPECT_EQ(raised.Hint, "");
    }
}

// The two commands shifted after the write strobe read the status as well, so
// a target busy for 11 reads is done at the tenth poll and one busy for 12 is not.
INSTANTIATE_TEST_SUITE_P(Reads, JtagFusePollTest,
                         ::testing::Values(TFusePollCase{11, true}, TFusePollCase{12, false}));

TEST_F(JtagOperationsTest, AnEraseThatNeverCompletesEndsWithAnError) {
    Open("ATmega128");
    Jtag().SetBusyReads(-1);
    const TRaised raised = Raised([&] { jtag->ChipErase(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "Target did not finish programming - check power and leads");
}

TEST_F(JtagOperationsTest, CalibrationBytes) {
    Open("ATmega128");
    std::string hex;
    jtag->ReadCalibrationBytes(4, hex);
    EXPECT_EQ(hex, "9A9B9C9D");
    EXPECT_EQ(jtag->ReadCalibrationByte(), 0x9A);
}

TEST_F(JtagOperationsTest, AutoProgramKeepsTheTargetInProgrammingModeBetweenSteps) {
    Open("ATmega128");
    jtag->ConnectTarget();
    jtag->InAutoProgram = true;
    TakeWrites();
    jtag->ChipErase();
    THexList image = ImageWithHoles(131072);
    jtag->ProgramFlash(image);
    jtag->VerifyFlash(image, true);
    EXPECT_TRUE(Firmware().Engaged());
    EXPECT_TRUE(CommandsOf(TakeWrites(), '9').empty());
    EXPECT_TRUE(jtag->InProgMode);
}

// Each failure the firmware can report on a block command, and what reaches the operator.
struct TReplyCase {
    TFirmwareFault::Kind Fault;
    std::uint8_t Value;
    TRaised::TKind Kind;
    const char* Message;
    const char* Hint;
};

class JtagReplyTest : public JtagRig, public ::testing::WithParamInterface<TReplyCase> {};

TEST_P(JtagReplyTest, AFailedPageWriteStopsTheOperation) {
    const TReplyCase& c = GetParam();
    Open("ATmega1281");
    Firmware().SetFault('7', {c.Fault, c.Value, 1});
    THexList image = ImageWithHoles(131072);
    const TRaised raised = Raised([&] { jtag->ProgramFlash(image); });
    EXPECT_EQ(raised.Kind, c.Kind);
    EXPECT_EQ(raised.Message, c.Message);
    EXPECT_EQ(raised.Hint, c.Hint);
    EXPECT_EQ(raised.Detail, "") << "raised through the AVR JTAG object, which has no name";
    if (c.Fault == TFirmwareFault::Kind::ErrorCode) {
        EXPECT_EQ(Target().Flash()[0], 0xFF) << "a refused page";
    }
    EXPECT_EQ(Waiting(), 0u) << "nothing of the failed command is left to read";
}

constexpr const char* CommFailed = "ISP Communication failed - check USB lead and click Reset";

INSTANTIATE_TEST_SUITE_P(
    Faults, JtagReplyTest,
    ::testing::Values(
        TReplyCase{TFirmwareFault::Kind::ErrorCode, '$', TRaised::Other, "Bad CheckSum", ""},
        TReplyCase{TFirmwareFault::Kind::ErrorCode, 'C', TRaised::NotFound,
                   "Target device not responding, check power, leads & ISP speed in Setup",
                   "Check Leads and Connections and speed in Setup"},
        TReplyCase{TFirmwareFault::Kind::ErrorCode, 'V', TRaised::Other, "Your target device failed verification", ""},
        TReplyCase{TFirmwareFault::Kind::ErrorCode, 'L', TRaised::Isp, CommFailed, "Check Leads and Connections"},
        TReplyCase{TFirmwareFault::Kind::WrongFirstByte, 'x', TRaised::Isp, CommFailed, "Check Leads and Connections"},
        TReplyCase{TFirmwareFault::Kind::Silence, 0, TRaised::Isp,
                   "ISP timed out: try a different programming speed in setup", "Check Leads and Connections"}));

TEST_F(JtagOperationsTest, AShortAnswerTimesOutOnTheVirtualClock) {
    Open("ATmega128");
    Firmware().SetFault('5', {TFirmwareFault::Kind::ShortRead, 10, 1});
    THexList read = Image(4096);
    const std::int64_t before = clock.Peek();
    EXPECT_EQ(Raised([&] { jtag->ReadEEPROM(read); }).Message,
              "ISP timed out: try a different programming speed in setup");
    EXPECT_GE(clock.Peek() - before, 2000000);
    EXPECT_LT(clock.Peek() - before, 3000000) << "two seconds and no window events in between";
    EXPECT_EQ(host.ProcessMessagesCalls, 0);
}

TEST_F(JtagOperationsTest, AFailedReplyEndsProgrammingModeForTheNextConnect) {
    Open("ATmega128");
    Firmware().SetFault('7', {TFirmwareFault::Kind::ErrorCode, 'C', 1});
    THexList image = ImageWithHoles(131072);
    EXPECT_EQ(Raised([&] { jtag->ProgramFlash(image); }).Kind, TRaised::NotFound);
    TakeWrites();
    jtag->ProgramFlash(image);
    EXPECT_FALSE(CommandsOf(TakeWrites(), '0').empty()) << "programming mode entered afresh";
    EXPECT_TRUE(std::equal(image.Values().begin(), image.Values().end(), Target().Flash().begin()));
}

TEST_F(JtagOperationsTest, AnAbortBetweenPagesLeavesTheLinkInStep) {
    Open("ATmega128");
    THexList image = ImageWithHoles(131072);
    jtag->SetOnProgress([](int position, int) {
        if (position == 2) throw EAbortOp("aborted");
    });
    EXPECT_EQ(Raised([&] { jtag->ProgramFlash(image); }).Message, "aborted");
    jtag->SetOnProgress(nullptr);
    EXPECT_EQ(jtag->ReadFuseHigh(), Target().HighFuse());
}

}  // namespace
}  // namespace telvari::test

namespace telvari::test {
namespace {

TEST_F(JtagOperationsTest, AnImageSmallerThanTheMemoryIsRefusedNotOverrun) {
    Open("ATmega128");
    THexList small = Image(1024);
    const std::vector<std::function<void()>> operations = {
        [&] { jtag->ProgramFlash(small); }, [&] { jtag->ReadFlash(small); },
        [&] { jtag->VerifyFlash(small, true); }, [&] { jtag->ProgramEEPROM(small); },
        [&] { jtag->ReadEEPROM(small); },    [&] { jtag->VerifyEEPROM(small, true); }};
    for (const auto& operation : operations) EXPECT_EQ(Raised(operation).Kind, TRaised::Isp);
    EXPECT_EQ(small.GetStatus(0), ps_normal);
}

}  // namespace
}  // namespace telvari::test
