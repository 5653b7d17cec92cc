#include <gtest/gtest.h>

#include "programmers/updi/UpdiRig.h"

namespace telvari::test {
namespace {

using Fault = sim::TFirmwareFault;

constexpr const char* Locked = "Target Device is Locked. Use Erase to clear lockbits";
constexpr const char* LockedHint = "Only Erase Function and Auto Program Erase work on locked device";
constexpr const char* NoTarget = "No Target: Check Connections and Reset Programmer";
constexpr const char* NoTargetHint =
    "Check connection, 12V entry needed or locked - try 12V pulse (Setup) or Erase or Change Selected Device";
constexpr const char* UpdiTimedOut = "UPDI timed out : use Reset button to Reset UPDI";

using UpdiConnectionTest = UpdiRig;

TEST_F(UpdiConnectionTest, TheKindIsRegisteredSecondAndOpensOnTheUpdiLink) {
    EXPECT_EQ(IndexOfHardware("MORVEX UPDI"), 1);
    EXPECT_EQ(HardwareId(1), ModeUpdi);
    ProgrammerGlobals().LinkType = LinkUsbIsp;
    updi->ErasePending = true;
    Open("ATtiny1614");
    EXPECT_EQ(ProgrammerGlobals().LinkType, LinkUpdi);
    EXPECT_FALSE(updi->ErasePending);
    EXPECT_TRUE(updi->HasOptions);
    EXPECT_EQ(updi->UpdiClock, 1);
}

// The option command by family, 12 V wish and generator, and the entry after it.
TEST_F(UpdiConnectionTest, EntrySendsTheClockAndOptionsOfTheFamily) {
    const struct {
        const char* device;
        std::uint8_t clock;
        bool pulse, generator;
        std::uint8_t speed, options;
        bool pulseAfter;
    } cases[] = {
        {"ATtiny1614", 1, true, true, 15, 0x02, true},
        {"ATtiny1614", 0, false, true, 8, 0x00, false},
        {"ATmega4809", 2, false, false, 31, 0x00, false},
        {"AVR128DA28", 3, false, false, 79, 0x10, false},
        {"AVR32DD14", 1, true, true, 15, 0x92, true},
        {"AVR64EA28", 1, false, true, 15, 0x50, false},
        {"AVR16EB14", 1, true, true, 15, 0xD2, true},
        // The wish without a generator is dropped at the probe.
        {"AVR32DD14", 1, true, false, 15, 0x10, false},
        {"ATtiny1614", 9, false, false, 15, 0x00, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        StartOver();
        Open(c.device);
        Firmware().SetHas12VGenerator(c.generator);
        updi->UpdiClock = c.clock;
        updi->Pulse12V = c.pulse;
        std::string sig;
        updi->ConnectTargetEx(true, sig);
        EXPECT_EQ(sig, DeviceNamed(c.device).Signatures.front());
        EXPECT_EQ(updi->LastSignature, sig);
        EXPECT_EQ(Firmware().SpeedByte(), c.speed);
        EXPECT_EQ(Firmware().OptionByte(), c.options);
        EXPECT_EQ(updi->Has12VGenerator, c.generator);
        EXPECT_EQ(updi->Pulse12V, c.pulseAfter);
        EXPECT_TRUE(updi->InProgMode);
        EXPECT_TRUE(Firmware().InProgMode());
        EXPECT_EQ(TakeWrites().front(), (Bytes{0xA3}));
    }
}

// Where the signature is read first and where again after a foreign answer.
TEST_F(UpdiConnectionTest, ASignatureWithoutTheMakersPrefixIsReadAgainAtTheOtherAddress) {
    const struct {
        const char* device;
        std::uint32_t targetSignatureAt;
        std::vector<std::uint32_t> reads;
        std::string sig;
    } cases[] = {
        {"ATtiny1614", 0x1100, {0x1100}, "1E9422"},
        {"ATtiny1614", 0x1080, {0x1100, 0x1080}, "1E9422"},
        {"AVR16EB14", 0x1080, {0x1080}, "1E9449"},
        {"AVR16EB14", 0x1100, {0x1080, 0x1100}, "1E9449"},
        // An answer that names no device is read again, at both addresses, once
        // the chip is entered afresh: a chip out of programming mode answers only then.
        {"AVR128DA28", 0x1300, {0x1100, 0x1080, 0x1100, 0x1080}, "FFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device + std::to_string(c.targetSignatureAt));
        StartOver();
        Prepare = [&c](sim::TUpdiTargetSpec& spec) { spec.SignatureAddress = c.targetSignatureAt; };
        Open(c.device);
        std::string sig;
        updi->ConnectTargetEx(true, sig);
        EXPECT_EQ(sig, c.sig);
        std::vector<std::uint32_t> reads;
        for (const Bytes& read : Commands('i')) {
            ASSERT_EQ(read.size(), 3u);
            reads.push_back(read[1] | (read[2] << 8));
        }
        EXPECT_EQ(reads, c.reads);
    }
}

TEST_F(UpdiConnectionTest, AnotherKnownDeviceIsOfferedAndAnUnknownOneReentersProgrammingMode) {
    Open("ATtiny1614", "ATtiny1616");
    host.DeviceNames["1E9421"] = "ATtiny1616";
    host.ExpectDeviceSwap("ATtiny1616 detected.\r\n\r\nWould you like to swap to this device?");
    std::string sig;
    updi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9421");
    EXPECT_EQ(host.SwapRequests, (std::vector<std::string>{"1E9421"}));

    host.DeviceNames.clear();
    updi->LeaveProgMode();
    TakeWrites();
    updi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9421");
    EXPECT_EQ(Commands('e').size(), 2u);
    EXPECT_TRUE(updi->InProgMode);
    // Without the question nothing is judged.
    updi->ConnectTargetEx(false, sig);
    EXPECT_EQ(Commands('e').size(), 0u);
}

TEST_F(UpdiConnectionTest, ALockedDeviceFailsTheConnectUnlessAutoProgramAllowsIt) {
    Open("ATtiny1614");
    Target().Lock();
    updi->LastSignature = "1E9422";
    const TRaised raised = Raised([&] { updi->ConnectTarget(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, Locked);
    EXPECT_EQ(raised.Hint, LockedHint);
    EXPECT_EQ(raised.Detail, "MORVEX UPDI");

    updi->AllowLocked = true;
    std::string sig;
    updi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "Locked");
    EXPECT_TRUE(updi->DeviceLocked);
    EXPECT_EQ(updi->LastSignature, "1E9422");
}

TEST_F(UpdiConnectionTest, ASignatureReadAnsweredNoTargetMeansLocked) {
    Open("AVR128DA28");
    Firmware().SetFault('i', {Fault::Kind::ErrorCode, 'C', -1});
    const TRaised raised = Raised([&] { updi->ConnectTarget(); });
    EXPECT_EQ(raised.Kind, TRaised::NotFound);
    EXPECT_EQ(raised.Message, Locked);
    EXPECT_EQ(raised.Hint, LockedHint);

    updi->AllowLocked = true;
    std::string sig = "x";
    updi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "Locked");
    EXPECT_TRUE(updi->DeviceLocked);
}

TEST_F(UpdiConnectionTest, ChipEraseOpensALockedDeviceThroughItsOwnEntry) {
    Open("ATtiny1614");
    Target().Flash()[0] = 0x12;
    Target().Lock();
    updi->ChipErase();
    EXPECT_FALSE(Target().Locked());
    EXPECT_EQ(Target().Flash()[0], 0xFF);
    const std::vector<Bytes> sent = TakeWrites();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[sent.size() - 1], Bytes{'N'});
    EXPECT_EQ(sent[sent.size() - 2], Bytes{'e'});
    EXPECT_EQ(Firmware().OptionByte(), 0x08);
    EXPECT_FALSE(updi->ErasePending);
    EXPECT_TRUE(updi->InProgMode);
    // The next entry asks for no erase.
    updi->LeaveProgMode();
    updi->EnterProgMode();
    EXPECT_EQ(Firmware().OptionByte(), 0x00);
    EXPECT_EQ(Firmware().ChipErases(), 2);
}

// Failures of the connect: exact texts, the class and what the driver keeps.
TEST_F(UpdiConnectionTest, ConnectFailuresCarryTheirTexts) {
    enum class TSetup { Absent, Needs12V, Unpowered, VoltageAnswerGarbled, EntrySilent, SignatureGarbled };
    const struct {
        const char* name;
        TSetup setup;
        TRaised::TKind kind;
        const char* message;
        const char* hint;
        std::int64_t waitedUs;
    } cases[] = {
        {"absent target", TSetup::Absent, TRaised::Isp, NoTarget, NoTargetHint, 0},
        {"12 V entry needed", TSetup::Needs12V, TRaised::Isp, NoTarget, NoTargetHint, 0},
        {"no target voltage", TSetup::Unpowered, TRaised::Isp, "Target Voltage not detected! Enable Power in Setup",
         "Enable Power in Setup or Check Target is Powered", 0},
        {"garbled voltage answer", TSetup::VoltageAnswerGarbled, TRaised::Isp,
         "Target Voltage not detected! Enable Power in Setup", "**Check Target is Powered or Enable Power in Setup", 0},
        {"silent entry", TSetup::EntrySilent, TRaised::Isp, UpdiTimedOut, "Check Leads and Connections", 4000000},
        {"garbled signature", TSetup::SignatureGarbled, TRaised::NotFound,
         "Target response is incorrect. Slow down UPDI Speed in Setup", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartOver();
        Open("ATtiny1614");
        switch (c.setup) {
            case TSetup::Absent: Firmware().SetTargetAbsent(true); break;
            case TSetup::Needs12V: Firmware().SetNeeds12V(true); break;
            case TSetup::Unpowered: Firmware().SetSelfPowered(false); break;
            case TSetup::VoltageAnswerGarbled: Firmware().SetFault('r', {Fault::Kind::WrongFirstByte, 'x'}); break;
            case TSetup::EntrySilent: Firmware().SetFault('e', {Fault::Kind::Silence}); break;
            default: Firmware().SetFault('i', {Fault::Kind::WrongFirstByte, 'x'}); break;
        }
        const std::int64_t before = clock.Peek();
        const TRaised raised = Raised([&] { updi->ConnectTarget(); });
        EXPECT_EQ(raised.Kind, c.kind);
        EXPECT_EQ(raised.Message, c.message);
        EXPECT_EQ(raised.Hint, c.hint);
        if (c.waitedUs != 0) {
            EXPECT_GE(clock.Peek() - before, c.waitedUs);
            EXPECT_LT(clock.Peek() - before, c.waitedUs + 100000);
        }
        // A reply that is no "?" leaves the mode flag alone.
        EXPECT_EQ(updi->InProgMode, c.setup == TSetup::SignatureGarbled);
    }
}

TEST_F(UpdiConnectionTest, ATwelveVoltEntryWakesATargetWhosePinServesAnotherFunction) {
    Open("ATtiny1614");
    Firmware().SetNeeds12V(true);
    Firmware().SetHas12VGenerator(true);
    updi->Pulse12V = true;
    std::string sig;
    updi->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9422");
}

TEST_F(UpdiConnectionTest, AGarbledSignatureWithoutTheMakersPrefixIsLeftToTheCaller) {
    Prepare = [](sim::TUpdiTargetSpec& spec) { spec.Signature = {0x00, 0x01, 0x02}; };
    Open("ATtiny1614");
    Firmware().SetFault('i', {Fault::Kind::WrongFirstByte, 'x', -1});
    std::string sig;
    updi->ConnectTargetEx(false, sig);
    EXPECT_EQ(sig, "000102");
}

// Every "?" code goes through the UPDI column of the reply table.
TEST_F(UpdiConnectionTest, ReplyCodesOfAPageErase) {
    const struct {
        std::uint8_t code;
        bool allowLocked;
        TRaised::TKind kind;
        std::string message, hint;
        bool locked;
    } cases[] = {
        {'X', false, TRaised::NotFound, NoTarget, "sent: 88", false},
        {'C', false, TRaised::NotFound, NoTarget, "Check Leads, connections and speed in Setup.", false},
        {'S', false, TRaised::NotFound, Locked, LockedHint, true},
        {'L', true, TRaised::None, "", "", true},
        {'$', false, TRaised::Other, "Bad CheckSum", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        StartOver();
        Connect("ATtiny1614");
        updi->AllowLocked = c.allowLocked;
        updi->ErasePending = true;
        Firmware().SetFault('n', {Fault::Kind::ErrorCode, c.code});
        const TRaised raised = Raised([&] { updi->EraseAt(0x8000); });
        EXPECT_EQ(raised.Kind, c.kind);
        EXPECT_EQ(raised.Message, c.message);
        EXPECT_EQ(raised.Hint, c.hint);
        EXPECT_EQ(updi->DeviceLocked, c.locked);
        EXPECT_EQ(updi->ErasePending, c.code != 'C');
        EXPECT_FALSE(updi->InProgMode);
    }
}

TEST_F(UpdiConnectionTest, LeavingSendsTheExitAndPowersOffOnlyInProgrammingMode) {
    Open("ATtiny1614");
    ProgrammerGlobals().PowerSetting = 2;
    updi->ConnectTarget();
    TakeWrites();
    EXPECT_EQ(Firmware().PowerLevel(), 0xA9);
    updi->LeaveProgMode();
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{{'='}, {'q', 0x00}}));
    EXPECT_FALSE(updi->InProgMode);
    updi->LeaveProgMode();
    EXPECT_TRUE(TakeWrites().empty());
    // With the programmer powering the target no voltage is asked for.
    updi->EnterProgMode();
    EXPECT_EQ(Commands('r').size(), 0u);
}

}  // namespace
}  // namespace telvari::test
