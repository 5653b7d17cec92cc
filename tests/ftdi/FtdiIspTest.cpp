#include <gtest/gtest.h>

#include <algorithm>

#include "ftdi/FtdiRig.h"
#include "programmers/protocol/TestImages.h"

namespace telvari::test {
namespace {

// The USB ISP driver opened and connected over libftdi1 to an emulated bridge
// whose programmer drives a target made from the device.
class FtdiIspTest : public FtdiRig {
protected:
    void OpenAndConnect(const char* deviceName, const std::vector<std::uint8_t>& userArea = {}) {
        bridge = PlugProgrammer("QT000001", DeviceNamed(deviceName), userArea);
        programmer = MakeIspProgrammer(DeviceNamed(deviceName));
        ASSERT_TRUE(programmer->OpenProgrammer());
        programmer->ConnectTarget();
    }
    sim::TAvrTarget& Target() { return Tap().Inner->Target(); }

    TPluggedBridge bridge;
};

TEST_F(FtdiIspTest, WholeFlashOfAnATmega2560ProgramsVerifiesAndReadsBack) {
    OpenAndConnect("ATmega2560");
    THexList image = Filled(0x40000, {{0, 0x40000}});
    programmer->ChipErase();
    programmer->ProgramFlash(image);
    EXPECT_EQ(Target().Flash(), ValuesOf(image));

    programmer->VerifyFlash(image, false);
    EXPECT_TRUE(AllStatus(image, TProgStatus::ps_verified));

    THexList read;
    read.SetSize(0x40000);
    programmer->ReadFlash(read);
    EXPECT_EQ(ValuesOf(read), ValuesOf(image));
}

TEST_F(FtdiIspTest, FusesAndLockBitsAreWrittenAndReadBack) {
    OpenAndConnect("ATmega2560");
    programmer->WriteFuseLowOrExt(0xE2, false);
    programmer->WriteFuseHigh(0xD8);
    programmer->WriteFuseLowOrExt(0xFD, true);
    programmer->WriteLockBits(0xFC);

    EXPECT_EQ((Bytes{Target().LowFuse(), Target().HighFuse(), Target().ExtFuse(), Target().LockByte()}),
              (Bytes{0xE2, 0xD8, 0xFD, 0xFC}));
    EXPECT_EQ((Bytes{programmer->ReadFuseLowOrExt(false), programmer->ReadFuseHigh(),
                     programmer->ReadFuseLowOrExt(true), programmer->ReadLockBits()}),
              (Bytes{0xE2, 0xD8, 0xFD, 0xFC}));
}

TEST_F(FtdiIspTest, UserAreaIsReadOncePerOpenAndChoosesTheLinkOption) {
    const struct {
        std::vector<std::uint8_t> UserArea;
        std::uint8_t Option;
    } cases[] = {{{'+', 'A'}, 21}, {{'-'}, 11}};
    for (const auto& c : cases) {
        usbstandin::UnplugAll();
        taps.clear();
        OpenAndConnect("ATmega328", c.UserArea);
        programmer->WriteFuseHigh(0xD9);
        THexList flash = Filled(0x8000, {{0, 0x100}});
        programmer->ProgramFlash(flash);
        // Every parameter send ends with the link option, and the speed search sends several.
        const auto sends = std::count_if(Tap().Writes.begin(), Tap().Writes.end(),
                                         [](const Bytes& w) { return w.size() == 5 && w[0] == 'T'; });
        EXPECT_GE(sends, 3);
        EXPECT_EQ(std::count(Tap().Writes.begin(), Tap().Writes.end(), Bytes{'k', c.Option}), sends) << int(c.Option);
        // libftdi1 reads the whole EEPROM, one word per request, for one look.
        EXPECT_EQ(bridge.Chip->EepromReads(), 128) << int(c.Option);
        programmer->CloseProgrammer();
    }
}

TEST_F(FtdiIspTest, UnplugDuringAReadFailsAtOnceAndTheProgrammerOpensCleanlyAgain) {
    OpenAndConnect("ATmega2560");
    THexList image = Filled(0x40000, {{0x3000, 0x100}});
    programmer->ProgramFlash(image);
    // Unplugged as the second block read goes out: the bridge is gone while
    // the driver waits for the answer.
    int blockReads = 0;
    std::int64_t unpluggedAt = 0;
    bridge.Chip->AfterBulkOut = [&] {
        if (Tap().Writes.back().front() != 'b' || ++blockReads != 2) return;
        usbstandin::Unplug(bridge.Port);
        unpluggedAt = clock.Peek();
    };
    THexList read;
    read.SetSize(0x40000);
    const TRaised raised = Raised([&] { programmer->ReadFlash(read); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "ISP timed out: try a different programming speed in setup");
    EXPECT_EQ(raised.Hint, "Check Leads and Connections");
    ASSERT_NE(unpluggedAt, 0);
    EXPECT_LT(clock.Peek() - unpluggedAt, 100'000) << "a bridge that is gone does not wait out the time-out";

    bridge = Replug(bridge, "QT000001");
    ASSERT_TRUE(programmer->OpenProgrammer());
    EXPECT_EQ(usbstandin::OpenHandles(), 1) << "the handle to the unplugged bridge was let go";
    programmer->ConnectTarget();
    programmer->ReadFlash(read);
    EXPECT_EQ(ValuesOf(read), ValuesOf(image));
}

TEST_F(FtdiIspTest, AProgrammerThatStaysSilentIsWaitedForUntilTheTimeOut) {
    OpenAndConnect("ATmega2560");
    Tap().Inner->SetFault('b', {sim::TFirmwareFault::Kind::Silence, 0, 1});
    THexList read;
    read.SetSize(0x40000);
    const std::int64_t start = clock.Peek();
    const TRaised raised = Raised([&] { programmer->ReadFlash(read); });
    EXPECT_EQ(raised.Message, "ISP timed out: try a different programming speed in setup");
    EXPECT_GE(clock.Peek() - start, std::int64_t{ProgrammerGlobals().ReplyTimeout} * 125'000);
    // The bridge is still there: the next command works.
    programmer->ReadFlash(read);
}

}  // namespace
}  // namespace telvari::test
