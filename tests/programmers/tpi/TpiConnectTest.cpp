#include <algorithm>
#include <functional>
#include <cstdlib>

#include "programmers/tpi/TpiRig.h"

namespace telvari::test {
namespace {

using Kind = sim::TFirmwareFault::Kind;

TEST_F(TpiRig, KindCreatesTheTpiDriver) {
    const THardware kind = GetHardwareByName("MORVEX TPI");
    EXPECT_TRUE(kind.Visible);
    EXPECT_EQ(kind.Id, ModeTpi);
    EXPECT_EQ(tpi->HardwareName, "MORVEX TPI");
    EXPECT_TRUE(tpi->HasOptions);
}

TEST_F(TpiRig, ConnectProbesEntersAndReadsTheSignature) {
    AddTpiProgrammer(SpecOf("ATtiny10"));
    ASSERT_TRUE(tpi->OpenProgrammer());
    EXPECT_EQ(ProgrammerGlobals().LinkType, LinkTpi);
    TakeWrites();

    std::string sig;
    tpi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9003");
    EXPECT_EQ(tpi->LastSignature, "1E9003");
    EXPECT_TRUE(tpi->InProgMode);
    EXPECT_FALSE(tpi->Has12VGenerator);
    // The short commands go out a byte at a time, the others in one write.
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{{0xA3}, {'q', 0x00}, {'r'}, {'x'}, {8}, {0}, {'<'}, {'%'}}));
    EXPECT_TRUE(Target().InProgrammingMode());

    // Connected already: only the probe and the voltage check come before the signature.
    tpi->ConnectTargetEx(true, sig);
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{{0xA3}, {'r'}, {'%'}}));
}

struct TClockCase {
    std::uint8_t ClockIndex;
    bool Pulse12V;
    bool Generator;
    std::uint8_t Speed;
    std::uint8_t Option;
};

TEST_F(TpiRig, ClockCommandCarriesTheSpeedAndThe12VPulse) {
    const TClockCase cases[] = {
        {0, false, false, 3, 0x00},  {1, false, true, 8, 0x00},  {2, true, true, 22, 0x02},
        {3, true, false, 81, 0x00},  {7, false, false, 8, 0x00},
    };
    AddTpiProgrammer(SpecOf("ATtiny10"));
    ASSERT_TRUE(tpi->OpenProgrammer());
    for (const TClockCase& c : cases) {
        SCOPED_TRACE(int{c.ClockIndex});
        Tpi().SetGenerator(c.Generator);
        tpi->UpdiClock = c.ClockIndex;
        tpi->Pulse12V = c.Pulse12V;
        tpi->ErasePending = true;
        tpi->LeaveProgMode();
        std::string sig;
        tpi->ConnectTargetEx(false, sig);
        EXPECT_EQ(Tpi().SpeedByte(), c.Speed);
        EXPECT_EQ(Tpi().OptionByte(), c.Option);
        EXPECT_EQ(tpi->Has12VGenerator, c.Generator);
        // A programmer without the generator switches the pulse off.
        EXPECT_EQ(tpi->Pulse12V, c.Pulse12V && c.Generator);
        EXPECT_FALSE(tpi->ErasePending);
    }
}

TEST_F(TpiRig, TargetWithResetAsIoPinNeedsThe12VPulse) {
    sim::TTpiTargetSpec spec = SpecOf("ATtiny10");
    spec.Configuration = 0xFE;
    AddTpiProgrammer(spec).SetGenerator(true);
    ASSERT_TRUE(tpi->OpenProgrammer());

    TRaised raised = Raised([&] { tpi->ConnectTarget(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "No Target: Check Connections and Reset Programmer");
    EXPECT_EQ(raised.Hint, "This may be due a bad connection or 12V entry needed");
    EXPECT_EQ(raised.Detail, "MORVEX TPI");
    EXPECT_FALSE(tpi->InProgMode);

    tpi->Pulse12V = true;
    std::string sig;
    tpi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9003");
}

TEST_F(TpiRig, LockedTargetIsReportedAndEraseUnlocksIt) {
    AddTpiProgrammer(SpecOf("ATtiny10"));
    Target().Flash()[0] = 0x12;
    Target().Lock();
    ASSERT_TRUE(tpi->OpenProgrammer());

    const TRaised raised = Raised([&] { tpi->ConnectTarget(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "Target Device is Locked. Use Erase to clear lockbits");
    EXPECT_EQ(raised.Hint, "Only Erase Function and Auto Program Erase work on locked device");
    EXPECT_TRUE(tpi->TpiLocked);
    EXPECT_FALSE(tpi->InProgMode);
    TakeWrites();

    tpi->ChipErase();
    // The generator is probed, the entry is answered "locked" again and the erase
    // goes on; then the link leaves (nothing to leave) and enters again.
    const std::vector<Bytes> entry = {{'q', 0x00}, {'r'}, {'x'}, {8}, {0}, {'<'}};
    std::vector<Bytes> expected = {{0xA3}};
    expected.insert(expected.end(), entry.begin(), entry.end());
    for (Bytes erase : {Bytes{'&'}, Bytes{0}, Bytes{0}, Bytes{0x10}}) expected.push_back(erase);
    expected.insert(expected.end(), entry.begin(), entry.end());
    EXPECT_EQ(TakeWrites(), expected);
    EXPECT_FALSE(tpi->TpiLocked);
    EXPECT_FALSE(tpi->ErasePending);
    EXPECT_TRUE(tpi->InProgMode);
    EXPECT_FALSE(Target().Locked());
    EXPECT_EQ(Target().Flash()[0], 0xFF);

    std::string sig;
    tpi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9003");
}

TEST_F(TpiRig, EraseOfAConnectedTargetLeavesAndEntersAgain) {
    Open("ATtiny10");
    Target().Flash()[5] = 0x00;
    tpi->ChipErase();
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{SessionCheck, {'&'}, {0}, {0}, {0x10}, {'>'}, {'q', 0x00},
                                                {'q', 0x00}, {'r'}, {'x'}, {8}, {0}, {'<'}}));
    EXPECT_EQ(Target().Flash()[5], 0xFF);
    EXPECT_TRUE(Target().InProgrammingMode());
}

// After Run, or after a board that did not answer, the target is out of
// programming mode; the erase enters it first, as the next board needs.
TEST_F(TpiRig, EraseOutOfProgrammingModeEntersFirst) {
    const struct {
        const char* Name;
        std::function<void()> Leave;
    } cases[] = {
        {"after Run", [&] { tpi->RunTarget(); }},
        {"after a board that did not answer", [&] {
             Target().SetAbsent(true);
             Target().Leave();
             EXPECT_ANY_THROW(tpi->ConnectTarget());
             Target().SetAbsent(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshBus();
        Open("ATtiny10");
        c.Leave();
        ASSERT_FALSE(tpi->InProgMode);
        ASSERT_FALSE(Target().InProgrammingMode());
        Target().Flash()[5] = 0x00;

        tpi->ChipErase();

        EXPECT_EQ(Target().Flash()[5], 0xFF);
        EXPECT_TRUE(Target().InProgrammingMode());
        EXPECT_TRUE(tpi->InProgMode);
        tpi->CloseProgrammer();
    }
    // A target that stays away still fails the erase, as the connect reports it.
    FreshBus();
    Open("ATtiny10");
    tpi->RunTarget();
    Target().SetAbsent(true);
    const TRaised raised = Raised([&] { tpi->ChipErase(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "No Target: Check Connections and Reset Programmer");
    EXPECT_EQ(raised.Hint, "This may be due a bad connection or 12V entry needed");
}

// The operations of the TPI driver that reach the chip without a connect of
// their own.
class TpiOutOfProgMode : public TpiRig {
protected:
    struct TOperation {
        const char* Name;
        // Runs the operation and checks what it did on the chip.
        std::function<void()> RunAndCheck;
    };
    std::vector<TOperation> Operations() {
        return {
            {"ProgramFlash", [this] {
                 THexList image = Image(1024);
                 image.SetValue(4, 0x5A);
                 image.SetValue(5, 0xA5);
                 tpi->ProgramFlash(image);
                 EXPECT_EQ(Target().Flash()[4], 0x5A);
                 EXPECT_EQ(Target().Flash()[5], 0xA5);
             }},
            {"ChipErase", [this] {
                 Target().Flash()[4] = 0x00;
                 tpi->ChipErase();
                 EXPECT_EQ(Target().Flash()[4], 0xFF);
             }},
            {"EraseAt", [this] {
                 tpi->EraseAt(TpiConfigurationAddress);
                 EXPECT_EQ(Target().Configuration(), 0xFF);
             }},
            {"WriteFuseLowOrExt", [this] {
                 const auto value = static_cast<std::uint8_t>(Target().Configuration() & 0xFD);
                 tpi->WriteFuseLowOrExt(value, false);
                 EXPECT_EQ(Target().Configuration(), value);
             }},
            {"ReadFuseLowOrExt", [this] { EXPECT_EQ(tpi->ReadFuseLowOrExt(false), Target().Configuration()); }},
            {"WriteLockBits", [this] {
                 tpi->WriteLockBits(0xFC);
                 EXPECT_TRUE(Target().Locked());
             }},
            {"ReadLockBits", [this] { EXPECT_EQ(tpi->ReadLockBits(), Target().LockByte()); }},
            {"ReadCalibrationBytes", [this] {
                 std::string hex;
                 tpi->ReadCalibrationBytes(1, hex);
                 EXPECT_EQ(hex, "9A");
             }},
        };
    }
};

// After Run, and after the programmer was opened again (which also forgets the
// 12 V generator), the target is out of programming mode; the operations enter
// it first and leave it there.
TEST_F(TpiOutOfProgMode, OperationsEnterProgrammingModeFirst) {
    const struct {
        TOutOfProgMode Route;
        // RESET is an I/O pin (configuration bit 0 programmed), which answers only
        // to the 12 V entry.
        bool ResetIsIo;
    } routes[] = {
        {OutOfProgModeRoutes[0], false},
        {OutOfProgModeRoutes[1], false},
        {{"after a reopen, RESET an I/O pin", true}, true},
    };
    for (const auto& route : routes) {
        for (const TOperation& operation : Operations()) {
            SCOPED_TRACE(std::string(route.Route.Name) + ": " + operation.Name);
            FreshBus();
            sim::TTpiTargetSpec spec = SpecOf("ATtiny10");
            // CKOUT and two unused lock bits programmed, so that the bytes read
            // differ from erased ones.
            spec.Configuration = route.ResetIsIo ? 0xFA : 0xFB;
            spec.LockBits = 0xF3;
            AddTpiProgrammer(spec).SetGenerator(route.ResetIsIo);
            // As the 12 V entry command stores it, so that every open loads it.
            settings.SetValue("MORVEX TPI", "PULSE12V", route.ResetIsIo, 1);
            ASSERT_TRUE(tpi->OpenProgrammer());
            tpi->ConnectTarget();
            TakeOutOfProgMode(*tpi, route.Route);
            ASSERT_FALSE(tpi->InProgMode);
            ASSERT_FALSE(Target().InProgrammingMode());

            const TRaised raised = Raised(operation.RunAndCheck);
            EXPECT_EQ(raised.Kind, TRaised::None) << raised.Message;
            EXPECT_TRUE(tpi->InProgMode);
            EXPECT_TRUE(Target().InProgrammingMode());
            tpi->CloseProgrammer();
        }
    }
}

// The entry, which is the connect's, is no way round a missing or a locked
// target. The erase, which goes on after a locked chip's answer since it is what
// unlocks it, has tests of its own.
TEST_F(TpiOutOfProgMode, OperationsStillFailWithoutAnAnsweringTarget) {
    for (const TOperation& operation : Operations()) {
        if (std::string(operation.Name) == "ChipErase") continue;
        SCOPED_TRACE(operation.Name);
        FreshBus();
        Open("ATtiny10");
        tpi->RunTarget();
        Target().SetAbsent(true);
        TRaised raised = Raised(operation.RunAndCheck);
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "No Target: Check Connections and Reset Programmer");
        EXPECT_EQ(raised.Hint, "This may be due a bad connection or 12V entry needed");
        tpi->CloseProgrammer();

        FreshBus();
        Open("ATtiny10");
        tpi->RunTarget();
        Target().Lock();
        raised = Raised(operation.RunAndCheck);
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "Target Device is Locked. Use Erase to clear lockbits");
        EXPECT_EQ(raised.Hint, "Only Erase Function and Auto Program Erase work on locked device");
        EXPECT_EQ(Target().Flash()[4], 0xFF);
        EXPECT_EQ(Target().Configuration(), 0xFF);
        EXPECT_EQ(Target().LockByte(), 0xFC);
        tpi->CloseProgrammer();
    }
}

struct TVoltageCase {
    const char* Name;
    bool SelfPowered;
    std::uint8_t PowerSetting;
    bool SpoilAnswer;
    const char* Hint;  // nullptr: the connect succeeds
};

TEST_F(TpiRig, TargetVoltageIsCheckedUnlessTheProgrammerPowersTheTarget) {
    const TVoltageCase cases[] = {
        {"no supply", false, 0, false, "Enable Power in Setup or Check Target is Powered"},
        {"garbled answer", true, 0, true, "**Check Target is Powered or Enable Power in Setup"},
        {"programmer powers it", false, 1, false, nullptr},
        {"board powers it", true, 0, false, nullptr},
    };
    for (const TVoltageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshBus();
        AddTpiProgrammer(SpecOf("ATtiny10")).SetSelfPowered(c.SelfPowered);
        ASSERT_TRUE(tpi->OpenProgrammer());
        ProgrammerGlobals().PowerSetting = c.PowerSetting;
        if (c.SpoilAnswer) Fault('r', Kind::WrongFirstByte, 'X');
        TakeWrites();
        const TRaised raised = Raised([&] { tpi->ConnectTarget(); });
        const std::vector<Bytes> writes = TakeWrites();
        if (c.Hint == nullptr) {
            EXPECT_EQ(raised.Kind, TRaised::None) << raised.Message;
            EXPECT_EQ(std::count(writes.begin(), writes.end(), Bytes{'r'}) == 0, c.PowerSetting != 0);
        } else {
            EXPECT_EQ(raised.Kind, TRaised::Isp);
            EXPECT_EQ(raised.Message, "Target Voltage not detected! Enable Power in Setup");
            EXPECT_EQ(raised.Hint, c.Hint);
            EXPECT_FALSE(tpi->InProgMode);
        }
        tpi->CloseProgrammer();
    }
}

TEST_F(TpiRig, HardwareResetPowersTheTargetAgain) {
    Open("ATtiny10");
    ProgrammerGlobals().PowerSetting = 2;
    tpi->ResetProgrammerHardware();
    EXPECT_EQ(TakeWrites().back(), (Bytes{'q', 0xA9}));
    EXPECT_EQ(Tpi().PowerLevel(), 0xA9);
    EXPECT_EQ(Bus().Device(0).BaudRate, UsbProgrammerBaudRate);
}

TEST_F(TpiRig, AbsentTargetIsNoTarget) {
    AddTpiProgrammer(SpecOf("ATtiny10"));
    Target().SetAbsent(true);
    ASSERT_TRUE(tpi->OpenProgrammer());
    const TRaised raised = Raised([&] { tpi->ConnectTarget(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "No Target: Check Connections and Reset Programmer");
    EXPECT_FALSE(tpi->TpiLocked);
}

TEST_F(TpiRig, FailedSignatureReplyIsJudgedByWhatCameBeforeIt) {
    sim::TTpiTargetSpec spec = SpecOf("ATtiny10");
    AddTpiProgrammer(spec);
    ASSERT_TRUE(tpi->OpenProgrammer());
    tpi->ConnectTarget();

    Fault('%', Kind::ErrorCode, 'C');
    std::string sig;
    const TRaised raised = Raised([&] { tpi->ReadSignature(sig); });
    EXPECT_EQ(raised.Kind, TRaised::NotFound);
    EXPECT_EQ(raised.Message, "Target response is incorrect. Slow down TPI Speed in Setup");
    EXPECT_EQ(raised.Hint, "");

    // Bytes without "1E" leave the judgement to the caller: the failure is dropped.
    FreshBus();
    spec.Signature = {0x00, 0x01, 0x02};
    AddTpiProgrammer(spec);
    ASSERT_TRUE(tpi->OpenProgrammer());
    tpi->ConnectTarget();
    Fault('%', Kind::ErrorCode, 'C');
    sig = "AB";
    EXPECT_EQ(Raised([&] { tpi->ReadSignature(sig); }).Kind, TRaised::None);
    EXPECT_EQ(sig, "AB000102");
}

TEST_F(TpiRig, AbortWhileTheSignatureReplyIsAwaitedIsLetThrough) {
    AddTpiProgrammer(SpecOf("ATtiny10"));
    ASSERT_TRUE(tpi->OpenProgrammer());
    tpi->ConnectTarget();
    // The signature bytes come, the reply byte does not.
    Fault('%', Kind::ShortRead, 1);
    host.AbortAsked = true;
    std::string sig;
    EXPECT_THROW(tpi->ReadSignature(sig), EAbortOp);
}

TEST_F(TpiRig, AnotherKnownDeviceIsOfferedForASwap) {
    AddTpiProgrammer(SpecOf("ATtiny4"));
    host.DeviceNames["1E8F0A"] = "ATtiny4";
    ASSERT_TRUE(tpi->OpenProgrammer());
    host.ExpectDeviceSwap("ATtiny4 detected.\r\n\r\nWould you like to swap to this device?");
    std::string sig;
    tpi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E8F0A");
    EXPECT_EQ(host.SwapRequests, (std::vector<std::string>{"1E8F0A"}));

    // Without AskSwap, and for an unknown device, the connect just goes on.
    tpi->ConnectTargetEx(false, sig);
    host.DeviceNames.clear();
    TakeWrites();
    tpi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E8F0A");
    // An unknown signature is read, then the link enters again and reads it once
    // more: a chip that was out of programming mode answers only now.
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{{0xA3}, {'r'}, {'%'}, {'r'}, {'>'}, {'q', 0x00}, {'q', 0x00}, {'r'},
                                                {'x'}, {8}, {0}, {'<'}, {'%'}}));
}

// A chip that is out of programming mode when its signature is read answers
// none; entered afresh it answers, and what it answers is judged.
TEST_F(TpiRig, TheSignatureOfAChipEnteredAfreshIsJudged) {
    AddTpiProgrammer(SpecOf("ATtiny4"));
    host.DeviceNames["1E8F0A"] = "ATtiny4";
    ASSERT_TRUE(tpi->OpenProgrammer());
    bool dropped = false;
    tap->Before = [&](const Bytes& write) {
        if (dropped || write.front() != '%') return;
        dropped = true;
        Target().Leave();
    };
    host.ExpectDeviceSwap("ATtiny4 detected.\r\n\r\nWould you like to swap to this device?");
    std::string sig;
    tpi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E8F0A");
    EXPECT_EQ(tpi->LastSignature, "1E8F0A");
    EXPECT_EQ(host.SwapRequests, (std::vector<std::string>{"1E8F0A"}));
}

TEST_F(TpiRig, DeviceOfAnotherKindGivesAnEmptySignature) {
    AddTpiProgrammer(SpecOf("ATtiny10"));
    tpi->SetDevice(DeviceNamed("ATmega328"));
    ASSERT_TRUE(tpi->OpenProgrammer());
    std::string sig = "x";
    tpi->ConnectTargetEx(false, sig);
    EXPECT_EQ(sig, "");
    EXPECT_EQ(tpi->LastSignature, "");
}

struct TReplyCase {
    std::uint8_t Code;
    TRaised::TKind Kind;
    const char* Message;
    const char* Hint;
};

TEST_F(TpiRig, FailedRepliesRaiseByTheTpiColumn) {
    const char* noTarget = "No Target: Check Connections and Reset Programmer";
    const TReplyCase cases[] = {
        {'$', TRaised::Other, "Bad CheckSum", ""},
        {'C', TRaised::NotFound, noTarget, "Check Leads, connections and speed in Setup."},
        {'V', TRaised::Other, "Your target device failed verification", ""},
        {'L', TRaised::NotFound, "Target Device is Locked. Use Erase to clear lockbits",
         "Only Erase Function and Auto Program Erase work on locked device"},
        {'S', TRaised::NotFound, noTarget, "sent: 83"},
        {'X', TRaised::NotFound, noTarget, "sent: 88"},
    };
    Open("ATtiny10");
    for (const TReplyCase& c : cases) {
        SCOPED_TRACE(c.Code);
        tpi->ErasePending = true;
        tpi->InProgMode = true;
        Fault('{', Kind::ErrorCode, c.Code);
        const TRaised raised = Raised([&] { tpi->ReadLockBits(); });
        EXPECT_EQ(raised.Kind, c.Kind);
        EXPECT_EQ(raised.Message, c.Message);
        EXPECT_EQ(raised.Hint, c.Hint);
        EXPECT_FALSE(tpi->InProgMode);
        EXPECT_EQ(tpi->TpiLocked, c.Code == 'L');
        EXPECT_EQ(tpi->ErasePending, c.Code != 'C');
        // The next reply that succeeds clears the locked indication.
        EXPECT_EQ(tpi->ReadLockBits(), 0xFF);
        EXPECT_FALSE(tpi->TpiLocked);
    }

    Fault('{', Kind::WrongFirstByte, 'A');
    const TRaised raised = Raised([&] { tpi->ReadLockBits(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "ISP Communication failed - check USB lead and click Reset");
    EXPECT_EQ(raised.Hint, "");
    EXPECT_EQ(tpi->ReadLockBits(), 0xFF);
}

TEST_F(TpiRig, SimulatedBusFromTheEnvironmentAnswersTheTpiKind) {
    setenv("TELVARI_BRIDGE", "sim", 1);
    setenv("TELVARI_SIM_DEVICE", "ATtiny10", 1);
    const bool installed = sim::InstallBridgeFromEnvironment(SetBridgeBackend);
    unsetenv("TELVARI_BRIDGE");
    unsetenv("TELVARI_SIM_DEVICE");
    ASSERT_TRUE(installed);

    ASSERT_TRUE(tpi->OpenProgrammer());
    std::string sig;
    tpi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9003");
    THexList image = Image(1024);
    image.SetValue(0x10, 0x42);
    tpi->ProgramFlash(image);
    tpi->CloseProgrammer();

    // The ISP kind on the same programmer finds no ISP target, yet its link works;
    // the TPI target keeps what was written to it.
    auto isp = MakeProgrammer();
    isp->SetDevice(DeviceNamed("ATtiny10"));
    ASSERT_TRUE(isp->OpenProgrammer());
    EXPECT_EQ(ProgrammerGlobals().LinkType, LinkUsbIsp);
    isp->CloseProgrammer();
    ASSERT_TRUE(tpi->OpenProgrammer());
    THexList read = Image(1024);
    tpi->ReadFlash(read);
    EXPECT_EQ(read.GetValue(0x10), 0x42);
}

}  // namespace
}  // namespace telvari::test
