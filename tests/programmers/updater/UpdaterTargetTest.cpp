#include <gtest/gtest.h>

#include <algorithm>

#include "programmers/updater/UpdaterFixture.h"

namespace telvari::test {
namespace {

// Whether the controller's RESET was released at some point of the pin writes.
bool ResetReleased(const Bytes& pinWrites) {
    return std::any_of(pinWrites.begin(), pinWrites.end(), [](std::uint8_t pins) { return pins & 0x01; });
}

// A device of the table with one change, for cases the table does not hold.
TDevice Variant(const std::function<void(TDevice&)>& change) {
    TDevice device = sim::ProgrammerControllerDevice();
    change(device);
    return device;
}

TEST_F(UpdaterTest, ConnectIsOneEchoedEnableWhenTheControllerIsInStep) {
    Open();
    updater->ConnectTarget();
    EXPECT_TRUE(updater->ProgEnabled);
    EXPECT_TRUE(Target().InProgrammingMode());
    ASSERT_EQ(Controller().Frames().size(), 1u);
    EXPECT_EQ(FramesIn()[0], (Bytes{0xAC, 0x53, 0xFF, 0xFF}));
    EXPECT_EQ(Controller().Frames()[0].Out[2], 0x53);
    EXPECT_FALSE(ResetReleased(Pins().PinWrites));
}

TEST_F(UpdaterTest, ConnectPulsesResetThenSckUntilTheControllerIsBackInStep) {
    // bits the controller's shift register is ahead by after each reset
    for (int slip : {1, 8, 17, 31}) {
        SCOPED_TRACE(slip);
        FreshBus();
        AddProgrammer("QT000001", sim::ProgrammerControllerDevice());
        Controller().SetSyncSlip(slip, -1);
        OpenAdded();
        const std::int64_t start = clock.Peek();
        updater->ConnectTarget();
        EXPECT_TRUE(updater->ProgEnabled);
        EXPECT_TRUE(Target().InProgrammingMode());
        EXPECT_TRUE(ResetReleased(Pins().PinWrites));
        const int failed = 32 - slip;
        // The quick attempt, every failed one with its SCK pulse, and the echoed one.
        EXPECT_EQ(SckPulses(), 32 + failed * 33 + 32);
        EXPECT_GE(clock.Peek() - start, 1'000'000 + failed * 4'000);
    }
}

TEST_F(UpdaterTest, ConnectGivesUpAfterThirtyFourAttemptsWithoutAnEcho) {
    const struct {
        const char* Fault;
        std::function<void(sim::TPinTarget&)> Apply;
    } cases[] = {
        {"absent", [](sim::TPinTarget& c) { c.Target().SetAbsent(true); }},
        {"enable ignored", [](sim::TPinTarget& c) { c.SetFault(0xAC, {sim::TPinFault::Kind::Ignored, 0, -1}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        FreshBus();
        AddProgrammer("QT000001", sim::ProgrammerControllerDevice());
        c.Apply(Controller());
        OpenAdded();
        updater->ProgEnabled = true;
        const TRaised raised = Raised([&] { updater->ConnectTarget(); });
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "Programmer Not Responding - Try Again");
        EXPECT_EQ(raised.Detail, "UPDATER");
        EXPECT_FALSE(updater->ProgEnabled);
        EXPECT_EQ(SckPulses(), 32 + 34 * 33);
    }
}

TEST_F(UpdaterTest, ControllerThatNeverEchoesIsEnabledWithoutACheck) {
    const TDevice& nonEchoing = DeviceNamed("AT90S1200");
    for (bool absent : {false, true}) {
        SCOPED_TRACE(absent);
        FreshBus();
        AddProgrammer("QT000001", nonEchoing);
        Target().SetAbsent(absent);
        OpenAdded(nonEchoing);
        updater->ConnectTarget();
        EXPECT_TRUE(ResetReleased(Pins().PinWrites));
        EXPECT_EQ(FramesIn(), (std::vector<Bytes>{{0xAC, 0x53, 0xFF, 0xFF}}));
        EXPECT_EQ(Target().InProgrammingMode(), !absent);
    }
}

TEST_F(UpdaterTest, SignatureIsReadByteByByte) {
    Connect();
    const std::uint64_t writes = Pins().WriteCalls;
    std::string sig = "old";
    updater->ReadSignature(sig);
    // 0x30 goes out as four pin states a bit in one bridge write: low, data, clock high, clock low.
    const Bytes zero{0x00, 0x00, 0x80, 0x00}, one{0x00, 0x20, 0xA0, 0x20};
    Bytes first;
    for (const Bytes* bit : {&zero, &zero, &one, &one, &zero, &zero, &zero, &zero})
        first.insert(first.end(), bit->begin(), bit->end());
    EXPECT_EQ(Bytes(Pins().PinWrites.begin(), Pins().PinWrites.begin() + 32), first);
    EXPECT_EQ(Pins().WriteCalls - writes, 3 * (3 + 1 + 8 * 4));
    EXPECT_EQ(sig, "1E9306");
    EXPECT_EQ(FramesIn(), (std::vector<Bytes>{{0x30, 0xFF, 0x00, 0xFF}, {0x30, 0xFF, 0x01, 0xFF}, {0x30, 0xFF, 0x02, 0xFF}}));
}

TEST_F(UpdaterTest, ChipEraseClearsTheShippedFirmwareAndTheLockBits) {
    AddProgrammer("QT000001");
    OpenAdded();
    updater->ConnectTarget();
    Controller().ClearFrames();
    const std::int64_t start = clock.Peek();
    updater->ChipErase();
    EXPECT_EQ(FramesIn(), (std::vector<Bytes>{{0xAC, 0x80, 0xFF, 0xFF}}));
    EXPECT_TRUE(std::all_of(Target().Flash().begin(), Target().Flash().end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(updater->ReadLockBits(), 0xFF);
    // Five times the device's erase delay of 9 ms.
    EXPECT_GE(clock.Peek() - start, 45'000);
}

TEST_F(UpdaterTest, FuseAndLockReadsSendTheirPatternsFirstTwoBytesAndSampleTheFourth) {
    const struct {
        const char* Byte;
        std::function<std::uint8_t(TISPUpdate&)> Read;
        Bytes Sent;
    } cases[] = {
        {"low", [](TISPUpdate& u) { return u.ReadFuseLowOrExt(false); }, {0x50, 0x00, 0x00, 0xFF}},
        {"high", [](TISPUpdate& u) { return u.ReadFuseHigh(); }, {0x58, 0x08, 0x00, 0xFF}},
        {"lock", [](TISPUpdate& u) { return u.ReadLockBits(); }, {0x58, 0x00, 0x00, 0xFF}},
    };
    Connect();
    Target().LowFuse() = 0x6F;
    Target().HighFuse() = 0xD9;
    Target().LockByte() = 0xFC;
    const std::uint8_t expected[] = {0x6F, 0xD9, 0xFC};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Controller().ClearFrames();
        EXPECT_EQ(cases[i].Read(*updater), expected[i]) << cases[i].Byte;
        EXPECT_EQ(FramesIn(), std::vector<Bytes>{cases[i].Sent}) << cases[i].Byte;
    }
}

TEST_F(UpdaterTest, FuseWritesGoThroughTheirPatternsAndAreReadBack) {
    Connect();
    std::int64_t start = clock.Peek();
    updater->WriteFuseLowOrExt(0x6F, false);
    EXPECT_EQ(Target().LowFuse(), 0x6F);
    EXPECT_EQ(FramesIn(), (std::vector<Bytes>{{0xAC, 0xA0, 0xFF, 0x6F}, {0x50, 0x00, 0x00, 0xFF}}));
    EXPECT_GE(clock.Peek() - start, 250'000);

    Controller().ClearFrames();
    Pins().PinWrites.clear();
    updater->WriteFuseHigh(0xD9);
    EXPECT_EQ(Target().HighFuse(), 0xD9);
    EXPECT_EQ(host.StatusLines, (std::vector<std::string>{"bt=11011001 fs=11011001"}));
    // The controller is reset so that the new fuse takes effect, and enabled again.
    EXPECT_TRUE(ResetReleased(Pins().PinWrites));
    EXPECT_EQ(FramesIn().back(), (Bytes{0xAC, 0x53, 0xFF, 0xFF}));
    EXPECT_TRUE(Target().InProgrammingMode());

    Controller().ClearFrames();
    updater->WriteLockBits(0xFC);
    EXPECT_EQ(FramesIn(), (std::vector<Bytes>{{0xAC, 0xFF, 0xFF, 0xFC}, {0x58, 0x00, 0x00, 0xFF}}));
    EXPECT_EQ(Target().LockByte(), 0xFC);
}

TEST_F(UpdaterTest, FuseThatDoesNotReadBackAsWrittenFailsItsVerification) {
    const TDevice withExt = Variant([](TDevice& d) {
        for (TDeviceOptions& o : d.Options) o.ExtFuse = TExtFuses("11111111", "11111111", "ACA4XX??", "5008XX??", "11111111");
    });
    const struct {
        const char* Fuse;
        std::function<void(TISPUpdate&)> Write;
        std::uint8_t ReadOpcode;
        const char* Message;
    } cases[] = {
        {"low", [](TISPUpdate& u) { u.WriteFuseLowOrExt(0x6F, false); }, 0x50, "Low Fuses: Verification Failed"},
        {"ext", [](TISPUpdate& u) { u.WriteFuseLowOrExt(0xFD, true); }, 0x50, "Extended Fuse: Verification Failed"},
        {"high", [](TISPUpdate& u) { u.WriteFuseHigh(0xD9); }, 0x58, "High Fuse: Verification Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fuse);
        FreshBus();
        host.StatusLines.clear();
        Connect(withExt);
        Controller().SetFault(c.ReadOpcode, {sim::TPinFault::Kind::WrongOutput, 0x42, 1});
        try {
            c.Write(*updater);
            ADD_FAILURE() << "no error";
        } catch (const EVerifyError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    EXPECT_EQ(host.StatusLines, (std::vector<std::string>{"bt=11011001 fs=01000010"}));
}

TEST_F(UpdaterTest, ALockTheControllerDidNotKeepFailsTheUpdate) {
    Connect();
    Target().LoseWrites(sim::TFuseSlot::Lock);
    const TRaised raised = Raised([&] { updater->WriteLockBits(0xFC); });
    EXPECT_EQ(raised.Kind, TRaised::Other);
    EXPECT_EQ(raised.Message, "Lockbits: Verification Failed");
    EXPECT_EQ(Target().LockByte(), 0xFF);
}

TEST_F(UpdaterTest, FuseTheDeviceLacksIsAnErrorNotACrash) {
    Connect(DeviceNamed("AT90S8515"));
    const std::function<void()> calls[] = {
        [&] { updater->ReadFuseHigh(); },
        [&] { updater->ReadFuseLowOrExt(true); },
        [&] { updater->WriteFuseHigh(0xD9); },
    };
    for (const auto& call : calls) {
        const TRaised raised = Raised(call);
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "The selected device has no such fuse");
        EXPECT_EQ(raised.Detail, "UPDATER");
    }
    EXPECT_TRUE(Controller().Frames().empty());
}

TEST_F(UpdaterTest, CalibrationBytesAreReadAfterAnEnableEach) {
    Connect();
    EXPECT_EQ(updater->ReadCalibrationByte(), 0x9A);
    EXPECT_EQ(FramesIn(), (std::vector<Bytes>{{0xAC, 0x53, 0xFF, 0xFF}, {0x38, 0xFF, 0x00, 0xFF}}));
    Controller().ClearFrames();
    std::string hex = "old";
    updater->ReadCalibrationBytes(4, hex);
    EXPECT_EQ(hex, "9A9B9C9D");
    const auto frames = FramesIn();
    ASSERT_EQ(frames.size(), 9u);
    for (std::uint8_t i = 0; i < 4; ++i) EXPECT_EQ(frames[2 + 2 * i], (Bytes{0x38, 0xFF, i, 0xFF}));
}

TEST_F(UpdaterTest, RunTargetReleasesTheController) {
    Connect();
    updater->RunTarget();
    EXPECT_FALSE(Controller().HeldInReset());
    EXPECT_FALSE(Target().InProgrammingMode());
    EXPECT_EQ(updater->PortState & 0x01, 0x01);
}

}  // namespace
}  // namespace telvari::test
