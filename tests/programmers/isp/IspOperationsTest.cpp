#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/HexList.h"
#include "programmers/isp/IspRig.h"
#include "programmers/protocol/TestImages.h"

namespace telvari::test {
namespace {

// The writes from the first one that starts with `first` on.
std::vector<Bytes> From(std::vector<Bytes> writes, std::uint8_t first) {
    const auto start =
        std::find_if(writes.begin(), writes.end(), [first](const Bytes& w) { return !w.empty() && w[0] == first; });
    return std::vector<Bytes>(start, writes.end());
}

int CountStarting(const std::vector<Bytes>& writes, std::uint8_t first) {
    return static_cast<int>(
        std::count_if(writes.begin(), writes.end(), [first](const Bytes& w) { return !w.empty() && w[0] == first; }));
}

TDevice Variant(const char* name, const std::function<void(TDevice&)>& change) {
    TDevice device = *DeviceList().FindByName(name);
    change(device);
    return device;
}

struct TRoundTrip {
    const char* Device;
    const char* Shape;
    std::vector<TRegion> Regions;  // of Flash; the EEPROM gets the same regions cut to its size
};

class IspRoundTripTest : public IspRig, public ::testing::WithParamInterface<TRoundTrip> {};

TEST_P(IspRoundTripTest, ProgramReadAndVerifyLeaveTargetAndImagesAlike) {
    const TRoundTrip& c = GetParam();
    const TDevice& device = Named(c.Device);
    Open(device);
    const auto flashSize = static_cast<std::uint32_t>(device.FlashSize);
    const auto eepromSize = static_cast<std::uint32_t>(device.EepromSize);

    THexList flash = Filled(flashSize, c.Regions);
    programmer->ProgramFlash(flash);
    EXPECT_EQ(Target().Flash(), ValuesOf(flash));
    if (c.Regions.empty()) {
        const auto writes = TakeWrites();
        EXPECT_EQ(CountStarting(writes, 'B') + CountStarting(writes, 'Q') + CountStarting(writes, 'z'), 0)
            << "nothing to write, not even an address";
    }

    THexList read = Image(flashSize);
    programmer->ReadFlash(read);
    EXPECT_EQ(ValuesOf(read), ValuesOf(flash));
    EXPECT_TRUE(AllStatus(read, ps_read));
    programmer->VerifyFlash(flash, true);
    EXPECT_TRUE(AllStatus(flash, ps_verified));

    THexList eeprom = Filled(eepromSize, c.Regions);
    if (c.Regions.empty()) {
        const TRaised e = Raised([&] { programmer->ProgramEEPROM(eeprom); });
        EXPECT_EQ(e.Kind, TRaised::Isp);
        EXPECT_EQ(e.Message, "EEPROM buffer is empty");
        EXPECT_EQ(e.Hint, "Load a File or Enter Data");
    } else {
        programmer->ProgramEEPROM(eeprom);
    }
    EXPECT_EQ(Target().Eeprom(), ValuesOf(eeprom));
    THexList eepromRead = Image(eepromSize);
    programmer->ReadEEPROM(eepromRead);
    EXPECT_EQ(ValuesOf(eepromRead), ValuesOf(eeprom));
    EXPECT_TRUE(AllStatus(eepromRead, ps_read));
    ProgrammerGlobals().PartialWrite = false;
    programmer->VerifyEEPROM(eeprom, true);
    EXPECT_TRUE(AllStatus(eeprom, ps_verified));
    EXPECT_TRUE(host.StatusLines.empty());
    EXPECT_EQ(priority.Nice, 0) << "the passes restore the priority";
}

INSTANTIATE_TEST_SUITE_P(
    Devices, IspRoundTripTest,
    ::testing::Values(
        TRoundTrip{"AT90S8515", "Holes", {{0, 0x40}, {0x1000, 0x40}, {0x1F80, 0x80}}},
        TRoundTrip{"AT90S8515", "Full", {{0, 0x2000}}},
        TRoundTrip{"AT90S8515", "Blank", {}},
        TRoundTrip{"ATmega328", "Holes", {{0x10, 0x20}, {0x300, 0x90}, {0x7F00, 0x100}}},
        TRoundTrip{"ATmega328", "Full", {{0, 0x8000}}},
        TRoundTrip{"ATmega328", "Blank", {}},
        TRoundTrip{"ATmega2560", "Holes", {{0, 0x100}, {0x1FF00, 0x200}, {0x3FFF0, 0x10}}},
        TRoundTrip{"ATmega2560", "Full", {{0, 0x40000}}},
        TRoundTrip{"ATmega2560", "Blank", {}}),
    [](const ::testing::TestParamInfo<TRoundTrip>& info) {
        return std::string(info.param.Device) + info.param.Shape;
    });

class IspOperationsTest : public IspRig {};

// The simulated bus with the answer to one command letter held back for a
// while, as a programmer that clocks a large block out of a slow target takes
// time before it has the whole answer.
class TLateAnswerBridge final : public TBridgeBackend {
public:
    TLateAnswerBridge(TBridgeBackend& inner, TVirtualClock& clock, std::uint8_t command, std::int64_t delay)
        : inner_(inner), clock_(clock), command_(command), delay_(delay) {}

    TBridgeStatus Write(TBridgeHandle h, std::span<const std::uint8_t> data, std::uint32_t& done) override {
        const TBridgeStatus status = inner_.Write(h, data, done);
        // Counted from the end of the write, which moves the clock as the simulated target works.
        if (!data.empty() && data[0] == command_) heldUntil_ = clock_.Peek() + delay_;
        return status;
    }
    TBridgeStatus QueueStatus(TBridgeHandle h, std::uint32_t& count) override {
        if (clock_.Peek() < heldUntil_) {
            count = 0;
            return BRIDGE_OK;
        }
        return inner_.QueueStatus(h, count);
    }
    TBridgeStatus Read(TBridgeHandle h, std::span<std::uint8_t> dest, std::uint32_t& done) override {
        if (clock_.Peek() < heldUntil_) {
            done = 0;
            return BRIDGE_OK;
        }
        return inner_.Read(h, dest, done);
    }
    TBridgeStatus DeviceCount(std::uint32_t& count) override { return inner_.DeviceCount(count); }
    TBridgeStatus SerialNumberByIndex(std::uint32_t i, std::span<char> b) override {
        return inner_.SerialNumberByIndex(i, b);
    }
    TBridgeStatus DescriptionByIndex(std::uint32_t i, std::span<char> b) override {
        return inner_.DescriptionByIndex(i, b);
    }
    TBridgeStatus OpenBySerialNumber(const char* s, TBridgeHandle& h) override {
        return inner_.OpenBySerialNumber(s, h);
    }
    TBridgeStatus Close(TBridgeHandle h) override { return inner_.Close(h); }
    TBridgeStatus PurgeTransmit(TBridgeHandle h) override { return inner_.PurgeTransmit(h); }
    TBridgeStatus ResetDevice(TBridgeHandle h) override { return inner_.ResetDevice(h); }
    TBridgeStatus ResetPort(TBridgeHandle h) override { return inner_.ResetPort(h); }
    TBridgeStatus SetBaudRate(TBridgeHandle h, std::uint32_t baud) override { return inner_.SetBaudRate(h, baud); }
    TBridgeStatus SetLatencyTimer(TBridgeHandle h, std::uint8_t ms) override { return inner_.SetLatencyTimer(h, ms); }
    TBridgeStatus SetUsbParameters(TBridgeHandle h, std::uint32_t in, std::uint32_t out) override {
        return inner_.SetUsbParameters(h, in, out);
    }
    TBridgeStatus SetBitMode(TBridgeHandle h, std::uint8_t mask, std::uint8_t mode) override {
        return inner_.SetBitMode(h, mask, mode);
    }
    TBridgeStatus GetBitMode(TBridgeHandle h, std::uint8_t& pins) override { return inner_.GetBitMode(h, pins); }
    TBridgeStatus ReadUserArea(TBridgeHandle h, std::span<std::uint8_t> dest, std::uint32_t& done) override {
        return inner_.ReadUserArea(h, dest, done);
    }

private:
    TBridgeBackend& inner_;
    TVirtualClock& clock_;
    std::uint8_t command_;
    std::int64_t delay_;
    std::int64_t heldUntil_ = 0;
};

// At the slowest clocks the wait computed for a block read is far above the
// cap of the one-byte replies, and a block may need much of it.
TEST_F(IspOperationsTest, BlockReadsAtTheSlowestClocksWaitTheirWholeComputedTime) {
    const struct {
        const char* name;
        std::int64_t answerAfter;
        bool timesOut;
    } cases[] = {
        {"answer beyond the reply cap", 200'000'000, false},
        // 255 x 64 eighths of a second for a device with 128-byte pages.
        {"answer beyond the computed wait", 2'041'000'000, true},
    };
    const TDevice& device = Named("ATmega328");
    Open(device);
    THexList flash = Filled(0x8000, {{0, 0x8000}});
    programmer->ProgramFlash(flash);
    ProgrammerGlobals().SckSlowdown = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLateAnswerBridge late(Bus(), clock, 'b', c.answerAfter);
        SetBridgeBackend(&late);
        THexList read = Image(0x8000);
        const TRaised raised = Raised([&] { programmer->ReadFlash(read); });
        SetBridgeBackend(&Bus());
        EXPECT_EQ(ProgrammerGlobals().ReplyTimeout, 255 * 64);
        if (c.timesOut) {
            EXPECT_EQ(raised.Message, "ISP timed out: try a different programming speed in setup");
        } else {
            EXPECT_EQ(raised.Message, "");
            EXPECT_EQ(ValuesOf(read), ValuesOf(flash));
        }
    }
}

TEST_F(IspOperationsTest, BlockModeSkipsEmptyBlocksAndAddressesTheNextOne) {
    Open(Named("AT90S8515"));
    THexList flash = Filled(8192, {{0, 0x40}, {0x1000, 0x40}});
    programmer->ProgramFlash(flash);
    const auto writes = From(TakeWrites(), 'z');
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[0], (Bytes{'z', 0}));
    EXPECT_EQ(writes[1], (Bytes{'A', 0, 0}));
    EXPECT_EQ(writes[2].size(), 65u) << "command and data in one bridge write";
    EXPECT_EQ(writes[2][0], 'B');
    EXPECT_EQ(writes[3], (Bytes{'A', 0x10, 0x00}));
    EXPECT_EQ(writes[4][0], 'B');
}

TEST_F(IspOperationsTest, FlashAbove128KGoesInASecondPassAfterTheExtendedAddress) {
    Open(Named("ATmega2560"));
    THexList flash = Filled(0x40000, {{0x100, 0x100}, {0x20200, 0x100}});
    programmer->ProgramFlash(flash);
    const auto writes = From(TakeWrites(), 'Q');
    const Bytes extendedHigh[] = {{'I', 0x4D}, {'I', 0x00}, {'I', 0x01}, {'I', 0xFF}};
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[0], (Bytes{'Q', 1, 0}));
    EXPECT_EQ(Bytes(writes[1].begin(), writes[1].begin() + 3), (Bytes{0x00, 0x00, 0x80})) << "word address of page 1";
    EXPECT_EQ(writes[1].size(), 259u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(writes[2 + i], extendedHigh[i]);
    EXPECT_EQ(writes[6], (Bytes{'Q', 1, 0}));
    EXPECT_EQ(Bytes(writes[7].begin(), writes[7].begin() + 3), (Bytes{0x00, 0x01, 0x00})) << "counted from 0 again";
    EXPECT_EQ(Target().Flash(), ValuesOf(flash));
}

TEST_F(IspOperationsTest, EepromBlocksFollowPartialWrite) {
    const struct {
        bool partial;
        int records;
        Bytes header;
    } cases[] = {{true, 1, {'G', 0x00, 0x01}}, {false, 32, {'G', 0x00, 0x20}}};
    Open(Named("ATmega8"));
    for (const auto& c : cases) {
        ProgrammerGlobals().PartialWrite = c.partial;
        THexList eeprom = Filled(512, {{0x20, 0x10}});
        programmer->ProgramEEPROM(eeprom);
        const auto writes = From(TakeWrites(), 'G');
        ASSERT_EQ(writes.size(), static_cast<std::size_t>(c.records + 1)) << c.partial;
        EXPECT_EQ(writes[0], c.header);
        const Bytes& record = writes[c.partial ? 1 : 3];
        EXPECT_EQ(Bytes(record.begin(), record.begin() + 3), (Bytes{0x00, 0x20, 0x10}));
        EXPECT_EQ(record.size(), 19u);
        EXPECT_EQ(Target().Eeprom(), ValuesOf(eeprom));
    }
}

TEST_F(IspOperationsTest, FlashVerifyListsTwentyLinesMarksEveryByteAndSignalsTheFailure) {
    Open(Named("ATmega328"));
    THexList flash = Filled(0x8000, {{0, 0x8000}});
    programmer->ProgramFlash(flash);
    for (std::uint32_t i = 0; i < 25; ++i) flash.SetValue(0x100 + i * 3, Other(0x100 + i * 3));
    TakeWrites();
    const TRaised e = Raised([&] { programmer->VerifyFlash(flash, false); });
    EXPECT_EQ(e.Kind, TRaised::Other);
    EXPECT_EQ(e.Message, "Flash: Verification Failed - 25 Errors");
    ASSERT_EQ(host.StatusLines.size(), 20u);
    char first[80];
    std::snprintf(first, sizeof first, "Verify Failed at 0100h: Read %02Xh - Should have been %02Xh", Pattern(0x100),
                  Other(0x100));
    EXPECT_EQ(host.StatusLines[0], first);
    for (std::uint32_t i = 0; i < 25; ++i) EXPECT_EQ(flash.GetStatus(0x100 + i * 3), ps_failed);
    EXPECT_EQ(flash.GetStatus(0x101), ps_verified);
    EXPECT_EQ(CountStarting(TakeWrites(), ':'), 1) << "the programmer shows the failure";
    EXPECT_EQ(priority.Nice, 0) << "restored after the error";
    EXPECT_TRUE(priority.Lowered);
}

TEST_F(IspOperationsTest, EepromVerifyListsEveryMismatchAndSkipsBlankImageBytesUnderPartialWrite) {
    Open(Named("ATmega328"));
    THexList eeprom = Filled(1024, {{0, 1024}});
    programmer->ProgramEEPROM(eeprom);
    for (std::uint32_t i = 0; i < 25; ++i) eeprom.SetValue(i * 8, Other(i * 8));
    eeprom.SetValue(1000, 0xFF);
    const TRaised e = Raised([&] { programmer->VerifyEEPROM(eeprom, true); });
    EXPECT_EQ(e.Kind, TRaised::Other);
    EXPECT_EQ(e.Message, "EEPROM: Verification Failed");
    EXPECT_EQ(host.StatusLines.size(), 25u);
    EXPECT_EQ(eeprom.GetStatus(8), ps_failed);
    EXPECT_EQ(eeprom.GetStatus(1000), ps_normal) << "0xFF in the image is not compared";
    EXPECT_EQ(eeprom.GetStatus(1001), ps_verified);
}

TEST_F(IspOperationsTest, FusesWriteReadBackAndAreRemembered) {
    const struct {
        TFuse fuse;
        std::uint8_t value;
        Bytes write;
    } cases[] = {
        {TFuse::Low, 0xE2, {'F', 0xAC, 0xA0, 0xE2}},
        {TFuse::High, 0xD1, {'F', 0xAC, 0xA8, 0xD1}},
        {TFuse::Ext, 0xFD, {'F', 0xAC, 0xA4, 0xFD}},
    };
    Open(Named("ATmega328"));
    for (const auto& c : cases) {
        // Out of programming mode: the write connects on its own.
        programmer->RunTarget();
        if (c.fuse == TFuse::High) programmer->WriteFuseHigh(c.value);
        else programmer->WriteFuseLowOrExt(c.value, c.fuse == TFuse::Ext);
        EXPECT_EQ(From(TakeWrites(), 'F')[0], c.write);
        const std::uint8_t onTarget = c.fuse == TFuse::Low    ? Target().LowFuse()
                                      : c.fuse == TFuse::High ? Target().HighFuse()
                                                              : Target().ExtFuse();
        EXPECT_EQ(onTarget, c.value);
        EXPECT_EQ(programmer->LastFuse(c.fuse), c.value);
        programmer->LastFuse(c.fuse) = 0;
        EXPECT_EQ(programmer->ReadFuse(c.fuse), c.value);
        EXPECT_EQ(programmer->LastFuse(c.fuse), c.value) << "a read is remembered too";
    }
}

// The window's fuse read connects first; a read that finds the target out of
// programming mode, after Run or after the programmer was opened again, connects
// on its own, as the write does.
TEST_F(IspOperationsTest, FuseReadsOutOfProgrammingModeConnectFirst) {
    for (const TOutOfProgMode& route : OutOfProgModeRoutes) {
        for (const TFuse fuse : {TFuse::Low, TFuse::High, TFuse::Ext}) {
            SCOPED_TRACE(std::string(route.Name) + " " + std::to_string(static_cast<int>(fuse)));
            FreshBus();
            Open(Named("ATmega328"));
            Target().LowFuse() = 0xE2;
            Target().HighFuse() = 0xD1;
            Target().ExtFuse() = 0xFD;
            TakeOutOfProgMode(*programmer, route);
            ASSERT_FALSE(Target().InProgrammingMode());

            const std::uint8_t read = fuse == TFuse::Low    ? programmer->ReadFuseLowOrExt(false)
                                      : fuse == TFuse::High ? programmer->ReadFuseHigh()
                                                            : programmer->ReadFuseLowOrExt(true);
            EXPECT_EQ(read, fuse == TFuse::Low ? 0xE2 : fuse == TFuse::High ? 0xD1 : 0xFD);
            EXPECT_TRUE(programmer->InProgMode);
            programmer->CloseProgrammer();
        }
    }
}

TEST_F(IspOperationsTest, FailedFuseWritesLeaveTheRememberedValue) {
    Open(Named("ATmega328"));
    programmer->LastLowFuse = 0x62;
    Firmware().SetFault('F', {sim::TFirmwareFault::Kind::ErrorCode, 'C'});
    EXPECT_THROW(programmer->WriteFuseLowOrExt(0xE2, false), ETargetNotFound);
    EXPECT_EQ(programmer->LastLowFuse, 0x62);
    EXPECT_EQ(Target().LowFuse(), 0x62);

    // A locked part keeps its fuses: the read-back tells.
    Target().Lock();
    const TRaised e = Raised([&] { programmer->WriteFuseLowOrExt(0xE2, false); });
    EXPECT_EQ(e.Kind, TRaised::Other);
    EXPECT_EQ(e.Message, "Low Fuses: Verification Failed");
    EXPECT_EQ(programmer->LastLowFuse, 0x62) << "what the part holds";
}

TEST_F(IspOperationsTest, FuseBitsTheChipDoesNotHaveAreNotCompared) {
    Open(Named("ATtiny15"));
    // The chip has no bits 2 and 3; they read 1.
    EXPECT_NO_THROW(programmer->WriteFuseLowOrExt(0x50, false));
    EXPECT_EQ(programmer->ReadFuseLowOrExt(false), 0x5C);
}

// A byte is compared in every bit the chip reads back, where the chip reads it:
// a chip that kept its byte as it was fails the write in the one bit that changed.
TEST_F(IspOperationsTest, ReadBackComparesEachBitWhereTheChipShowsIt) {
    const struct {
        const char* device;
        bool lock;  // else the extended fuse
        std::uint8_t written;
        std::uint8_t bit;  // the bit whose write the chip does not take; 0: it takes all
        const char* raised;
    } cases[] = {
        // "No further writes": lock bit 1, which the read shows in bit 7.
        {"AT90S2323", true, 0xFD, 0, ""},
        {"AT90S2323", true, 0xFD, 0x02, "Lockbits: Verification Failed"},
        // Boot lock bit 01.
        {"ATtiny828", true, 0xFB, 0, ""},
        {"ATtiny828", true, 0xFB, 0x04, "Lockbits: Verification Failed"},
        // BOOTSZ0 and BOOTRST, and CFD.
        {"AT90PWM3", false, 0xF9, 0x02, "Extended Fuse: Verification Failed"},
        {"AT90PWM316", false, 0xF9, 0x01, "Extended Fuse: Verification Failed"},
        {"ATmega328PB", false, 0xF7, 0x08, "Extended Fuse: Verification Failed"},
        {"ATmega324PB", false, 0xF7, 0x08, "Extended Fuse: Verification Failed"},
        {"ATmega324PB", false, 0xF7, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " bit " + std::to_string(c.bit));
        FreshBus();
        Open(Named(c.device));
        const sim::TFuseSlot slot = c.lock ? sim::TFuseSlot::Lock : sim::TFuseSlot::Ext;
        if (c.bit != 0) {
            Target().WriteFuseByte(slot, static_cast<std::uint8_t>(c.written ^ c.bit));
            Target().LoseWrites(slot);
        }
        const TRaised raised = Raised([&] {
            if (c.lock) programmer->WriteLockBits(c.written);
            else programmer->WriteFuseLowOrExt(c.written, true);
        });
        EXPECT_EQ(raised.Message, c.raised);
        programmer->CloseProgrammer();
    }
}

// The firmware sends 'L' a b as the instruction AC a 00 b. Where the lock bits
// go is the datasheet's Write Lock Bits instruction: 1010 1100 / 1111 11 L2 L1
// on the ATtiny26, 1111 1 L2 L1 1 on the AT90S parts, the fourth byte on the
// newer parts.
TEST_F(IspOperationsTest, LockWriteFollowsEachChipsInstruction) {
    const struct {
        const char* device;
        std::uint8_t value;
        Bytes write;
    } cases[] = {
        {"ATtiny26", 0xFC, {'L', 0xFC, 0x00}},
        {"ATtiny26", 0xFE, {'L', 0xFE, 0x00}},
        {"AT90S2313", 0xF9, {'L', 0xF9, 0x00}},
        {"ATtiny13", 0xFC, {'L', 0xFF, 0xFC}},
        {"ATmega8", 0xFC, {'L', 0xFF, 0xFC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        Open(Named(c.device));
        programmer->WriteLockBits(c.value);
        EXPECT_EQ(From(TakeWrites(), 'L')[0], c.write);
        EXPECT_EQ(Target().LockByte(), c.value);
        TearDown();
        SetUp();
    }
}

// The chip answers its own signature, which a device that shares another
// part's must accept without offering a swap.
TEST_F(IspOperationsTest, Attiny22IsKnownByItsOwnSignature) {
    TargetSpec = [](sim::TAvrTargetSpec& spec) { spec.Signature = {0x1E, 0x91, 0x06}; };
    Open(Named("ATtiny22"));
    EXPECT_EQ(programmer->LastSignature, "1E9106");
    EXPECT_TRUE(host.SwapRequests.empty());
}

// The lock is read back once the chip can have written it (tWD_FUSE, 4.5 ms),
// not 50 ms later, and again while a slower chip is still at it, until the
// slowest would be done.
TEST_F(IspOperationsTest, LockReadBackWaitsWhatTheChipNeeds) {
    const struct {
        const char* device;
        std::uint8_t written;
        bool lost;
        bool polled;
        const char* raised;
    } cases[] = {
        {"ATmega328", 0xFC, false, false, ""},
        // These chips take up to 20 ms.
        {"AT90S2323", 0xFD, false, true, ""},
        {"ATmega328", 0xFC, true, true, "Lockbits: Verification Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.lost ? " lost" : ""));
        FreshBus();
        Open(Named(c.device));
        if (c.lost) Target().LoseWrites(sim::TFuseSlot::Lock);
        const std::int64_t before = clock.Peek();
        const TRaised raised = Raised([&] { programmer->WriteLockBits(c.written); });
        const std::int64_t took = clock.Peek() - before;
        EXPECT_EQ(raised.Message, c.raised);
        const int reads = CountStarting(TakeWrites(), 'l');
        if (c.polled) EXPECT_GT(reads, 1);
        else EXPECT_EQ(reads, 1);
        if (c.lost) EXPECT_GE(took, 20000);
        else EXPECT_LT(took, 50000);
        programmer->CloseProgrammer();
    }
}

TEST_F(IspOperationsTest, LockBitsAndCalibrationBytes) {
    Open(Named("ATmega8"));
    programmer->WriteLockBits(0xFC);
    EXPECT_EQ(From(TakeWrites(), 'L')[0], (Bytes{'L', 0xFF, 0xFC}));
    EXPECT_EQ(Target().LockByte(), 0xFC);
    programmer->LastLockByte = 0;
    EXPECT_EQ(programmer->ReadLockBits(), 0xFC);
    EXPECT_EQ(programmer->LastLockByte, 0xFC);

    std::string hex = "x";
    programmer->ReadCalibrationBytes(4, hex);
    EXPECT_EQ(hex, "x9A9B9C9D");
    EXPECT_EQ(programmer->ReadCalibrationByte(), 0x9A);
    EXPECT_EQ(From(TakeWrites(), 'K').back(), (Bytes{'K', 0}));
}

TEST_F(IspOperationsTest, EraseRunAndReset) {
    Open(Named("ATmega328"));
    THexList flash = Filled(0x8000, {{0, 0x400}});
    programmer->ProgramFlash(flash);
    programmer->InAutoProgram = true;
    TakeWrites();
    programmer->ChipErase();
    EXPECT_EQ(CountStarting(TakeWrites(), 's'), 0) << "auto program has connected already";
    EXPECT_TRUE(std::all_of(Target().Flash().begin(), Target().Flash().end(), [](std::uint8_t b) { return b == 0xFF; }));

    programmer->RunTarget();
    EXPECT_FALSE(programmer->InProgMode);
    EXPECT_FALSE(Target().InProgrammingMode());
    programmer->ResetTarget();
    EXPECT_EQ(CountStarting(TakeWrites(), 'P'), 1);
    EXPECT_FALSE(Target().InProgrammingMode());
}

TEST_F(IspOperationsTest, AbortDuringAReadLeavesTheLinkUsable) {
    Open(Named("ATmega2560"));
    programmer->SetOnProgress([](int position, int) {
        if (position >= 0x10000) throw EAbortOp("Operation aborted");
    });
    THexList read = Image(0x40000);
    EXPECT_THROW(programmer->ReadFlash(read), EAbortOp);
    EXPECT_EQ(priority.Nice, 0);
    programmer->SetOnProgress({});
    THexList blank = Image(0x40000);
    EXPECT_NO_THROW(programmer->VerifyFlash(blank, true));
}

// At the slowest speed a 256-byte-page part gets a block-read wait of over an
// hour; the operator's Abort must not have to sit it out.
TEST_F(IspOperationsTest, AbortEndsASilentBlockReadWaitAtOnce) {
    Open(Named("ATmega2560"));
    ProgrammerGlobals().SckSlowdown = 8;
    Firmware().SetFault('b', {sim::TFirmwareFault::Kind::Silence});
    std::int64_t askedAt = -1;
    host.OnProcessMessages = [&] {
        const std::vector<Bytes>& writes = Tap().Writes;
        if (askedAt < 0 && !writes.empty() && writes.back().front() == 'b') {
            askedAt = clock.Peek();
            host.AbortAsked = true;
        }
    };
    THexList read = Image(0x40000);
    std::string raised;
    try {
        programmer->ReadFlash(read);
    } catch (const EAbortOp& e) {
        raised = e.Message();
    }
    EXPECT_EQ(raised, "Operation Aborted");
    const std::int64_t blockWait = std::int64_t{ProgrammerGlobals().ReplyTimeout} * MicrosecondsPerEighth;
    EXPECT_GT(blockWait, std::int64_t{3600} * 1'000'000);
    ASSERT_GE(askedAt, 0);
    EXPECT_LT(clock.Peek() - askedAt, 100'000);

    // Reset as the window does it, then the programmer reads again.
    host.OnProcessMessages = {};
    host.AbortAsked = false;
    // The reopen searches the speed up again.
    host.ExpectMessage(TMessageIcon::Information, "ISP speed has been changed to 0");
    ASSERT_TRUE(programmer->OpenProgrammer());
    std::string sig;
    programmer->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9801");
    Target().Flash()[0x1234] = 0x5A;
    programmer->ReadFlash(read);
    EXPECT_EQ(read.GetValue(0x1234), 0x5A);
}

struct TStreamAbort {
    const char* Device;
    bool Eeprom;
    // How much of the image the target holds once the abort is through.
    std::uint32_t Written;
};

class IspStreamAbortTest : public IspRig, public ::testing::WithParamInterface<TStreamAbort> {};

// The progress receiver asks to abort while a streamed command is under way.
TEST_P(IspStreamAbortTest, TakesEffectAfterTheCommandsLastReply) {
    const TStreamAbort& c = GetParam();
    Open(Named(c.Device));
    const auto size = static_cast<std::uint32_t>(c.Eeprom ? programmer->Device->EepromSize : programmer->Device->FlashSize);
    THexList image = Filled(size, {{0, size}});
    programmer->SetOnProgress([](int position, int) {
        if (position > 0) throw EAbortOp("Operation aborted");
    });
    EXPECT_THROW(c.Eeprom ? programmer->ProgramEEPROM(image) : programmer->ProgramFlash(image), EAbortOp);
    programmer->SetOnProgress({});
    const Bytes& memory = c.Eeprom ? Target().Eeprom() : Target().Flash();
    EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + c.Written, image.Values().begin()));
    EXPECT_EQ(memory[c.Written % size], c.Written == size ? image.GetValue(0) : 0xFF);
    std::string sig;
    EXPECT_NO_THROW(programmer->ReadSignature(sig)) << "no stale reply is left";
    EXPECT_EQ(sig, programmer->Device->Signatures.front());
}

INSTANTIATE_TEST_SUITE_P(Commands, IspStreamAbortTest,
                         ::testing::Values(TStreamAbort{"ATmega328", false, 0x8000},  // one 'Q' carries every page
                                           TStreamAbort{"AT90S8515", false, 0x40},    // each 'B' block is a command
                                           TStreamAbort{"ATmega328", true, 1024}),
                         [](const ::testing::TestParamInfo<TStreamAbort>& info) {
                             return std::string(info.param.Device) + (info.param.Eeprom ? "Eeprom" : "Flash");
                         });

TEST_F(IspOperationsTest, FlashReadsStopAtTheFlashEnd) {
    const TDevice device = Variant("ATmega328", [](TDevice& d) { d.FlashSize = 12288; });
    Open(device);
    THexList flash = Filled(12288, {{0, 12288}});
    programmer->ProgramFlash(flash);
    TakeWrites();
    THexList read = Image(12288);
    programmer->ReadFlash(read);
    programmer->VerifyFlash(flash, true);
    std::vector<Bytes> reads;
    for (const Bytes& w : TakeWrites())
        if (w[0] == 'b') reads.push_back(w);
    EXPECT_EQ(reads, (std::vector<Bytes>{{'b', 0x00, 0x20}, {'b', 0x00, 0x10}, {'b', 0x00, 0x20}, {'b', 0x00, 0x10}}));
    EXPECT_EQ(ValuesOf(read), ValuesOf(flash));
}

TEST_F(IspOperationsTest, EepromOfOddSizeAnnouncesItsBlocksAndStopsAtItsEnd) {
    // A page size of 0 counts as 16; 100 bytes make six whole blocks and one of four.
    const TDevice device = Variant("ATmega328", [](TDevice& d) {
        d.EepromSize = 100;
        d.EepromPageSize = 0;
    });
    TargetSpec = [](sim::TAvrTargetSpec& spec) { spec.EepromPageSize = 16; };
    Open(device);
    ProgrammerGlobals().PartialWrite = false;
    THexList eeprom = Filled(100, {{0, 100}});
    programmer->ProgramEEPROM(eeprom);
    const auto writes = From(TakeWrites(), 'G');
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[0], (Bytes{'G', 0, 7}));
    EXPECT_EQ(Bytes(writes[7].begin(), writes[7].begin() + 3), (Bytes{0x00, 0x60, 0x04}));
    EXPECT_EQ(writes[7].size(), 7u);
    EXPECT_EQ(Target().Eeprom(), ValuesOf(eeprom));

    // Reads drain the whole last block but keep only what lies inside the image.
    THexList shortImage = Image(90);
    programmer->ReadEEPROM(shortImage);
    EXPECT_TRUE(std::equal(shortImage.Values().begin(), shortImage.Values().end(), eeprom.Values().begin()));
    programmer->VerifyEEPROM(eeprom, true);
    std::string sig;
    EXPECT_NO_THROW(programmer->ReadSignature(sig));
}

TEST_F(IspOperationsTest, DeviceWithoutEepromReadsAndWritesNothing) {
    const TDevice device = Variant("ATmega328", [](TDevice& d) { d.EepromSize = 0; });
    Open(device);
    THexList none;
    programmer->ReadEEPROM(none);
    programmer->VerifyEEPROM(none, true);
    EXPECT_THROW(programmer->ProgramEEPROM(none), EISPException);
    ProgrammerGlobals().PartialWrite = false;
    programmer->ProgramEEPROM(none);
    const auto writes = TakeWrites();
    EXPECT_EQ(CountStarting(writes, 'g') + CountStarting(writes, 'G'), 0);
}

TEST_F(IspOperationsTest, UpperFlashWithoutExtendedAddressFailsBeforeWriting) {
    const TDevice device = Variant("ATmega2560", [](TDevice& d) {
        for (TDeviceOptions& o : d.Options)
            if (o.ModeMask & ModeIsp) o.Features = TDeviceFeatures{5, 8, 19};
    });
    Open(device);
    THexList flash = Filled(0x40000, {{0, 0x100}, {0x20000, 0x100}});
    const TRaised e = Raised([&] { programmer->ProgramFlash(flash); });
    EXPECT_EQ(e.Kind, TRaised::Isp);
    EXPECT_EQ(e.Message, "Flash above 128 KB cannot be addressed on this device");
    EXPECT_EQ(e.Detail, "MORVEX ISP");
    EXPECT_EQ(CountStarting(TakeWrites(), 'Q'), 0);
    EXPECT_EQ(Target().Flash()[0], 0xFF);
}

}  // namespace
}  // namespace telvari::test
