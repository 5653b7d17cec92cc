#include "programmers/isp/SmartUsbFixture.h"

namespace telvari::test {
namespace {

constexpr const char* NotResponding = "Target device not responding, check power, leads & ISP speed in Setup";
constexpr const char* TimedOut = "ISP timed out: try a different programming speed in setup";

class SmartUsbConnectTest : public SmartUsbTest {
public:
    void Open(const sim::TAvrTargetSpec& spec) {
        AddProgrammer("QT1", spec);
        ASSERT_TRUE(programmer->OpenProgrammer());
        Tap().Sent.clear();
    }
    void Open() { Open(TargetOf("ATmega328")); }
};

TEST_F(SmartUsbConnectTest, SignatureJudgement) {
    sim::TAvrTargetSpec foreign = TargetOf("ATmega328");
    foreign.Signature = {0x00, 0x01, 0x02};
    const struct {
        const char* name;
        sim::TAvrTargetSpec target;
        std::string lookupName;  // what the window's lookup answers for the signature read
        bool askSwap;
        TRaised::TKind kind;
        std::string message, hint;
        std::string swapMessage;
        std::string sig;
    } cases[] = {
        {"own signature", TargetOf("ATmega328"), "", true, TRaised::None, "", "", "", "1E950F"},
        {"another known device", TargetOf("ATtiny85"), "ATtiny85", true, TRaised::None, "", "",
         "ATtiny85 detected.\r\n\r\nWould you like to swap to this device?", "1E930B"},
        {"another device without asking", TargetOf("ATtiny85"), "ATtiny85", false, TRaised::None, "", "", "",
         "1E930B"},
        {"another device the window cannot name", TargetOf("ATtiny85"), "", true, TRaised::None, "", "", "",
         "1E930B"},
        {"a signature of no device", foreign, "", true, TRaised::NotFound, NotResponding,
         "Check Leads and Connections", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshBus();
        programmer = MakeProgrammer();
        host.DeviceNames.clear();
        host.SwapRequests.clear();
        const std::string targetSig = c.sig.empty() ? "000102" : c.sig;
        if (!c.lookupName.empty()) host.DeviceNames[targetSig] = c.lookupName;
        Open(c.target);
        if (!c.swapMessage.empty()) host.ExpectDeviceSwap(c.swapMessage);

        std::string sig;
        const TRaised raised = Raised([&] { programmer->ConnectTargetEx(c.askSwap, sig); });
        EXPECT_EQ(raised.Kind, c.kind);
        EXPECT_EQ(raised.Message, c.message);
        EXPECT_EQ(raised.Hint, c.hint);
        EXPECT_EQ(sig, c.sig);
        if (raised.Kind == TRaised::None) {
            EXPECT_EQ(programmer->LastSignature, c.sig);
            EXPECT_TRUE(programmer->InProgMode);
            EXPECT_TRUE(Firmware().Target().InProgrammingMode());
        }
        EXPECT_EQ(host.SwapRequests, c.swapMessage.empty() ? std::vector<std::string>{} : std::vector{c.sig});
        EXPECT_EQ(Waiting(), 0u);
        programmer->CloseProgrammer();
    }
}

}  // namespace
}  // namespace telvari::test

namespace telvari::test {
namespace {

TEST_F(SmartUsbConnectTest, SpeedSearchFindsTheFastestClockTheTargetTakes) {
    const struct {
        std::uint32_t maxSckHz;
        std::uint8_t speedBefore;
        bool autoProgram;
        std::uint8_t speedAfter;
        std::string announced;
        std::vector<std::pair<int, int>> progress;
    } cases[] = {
        {0, 0, false, 0, "", {{1, 7}, {0, 7}}},
        {0, 5, false, 0, "0", {{1, 7}, {0, 7}}},
        // A read at a clock too fast for the target also spoils the re-entry
        // that follows it, so the search settles one speed below the first
        // that would read.
        {1500000, 0, false, 2, "2", {{1, 7}, {0, 7}, {1, 7}, {2, 7}}},
        // Speed 4 is kept as 3.
        {300000, 0, false, 3, "3", {{1, 7}, {0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}}},
        {300000, 3, false, 3, "", {{1, 7}, {0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}}},
        {160000, 0, false, 5, "5", {{1, 7}, {0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}}},
        {50000, 0, true, 7, "", {{1, 7}, {0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxSckHz);
        FreshBus();
        programmer = MakeProgrammer();
        settings.SetValue("MORVEX ISP", "SCKSLOWDOWN", int{c.speedBefore}, 1);
        Open();
        Firmware().Target().SetMaxSckHz(c.maxSckHz);
        programmer->InAutoProgram = c.autoProgram;
        std::vector<std::pair<int, int>> progress;
        programmer->SetOnProgress([&progress](int position, int total) { progress.emplace_back(position, total); });
        if (!c.announced.empty())
            host.ExpectMessage(TMessageIcon::Information, "ISP speed has been changed to " + c.announced);

        std::string sig;
        programmer->ConnectTargetEx(true, sig);
        EXPECT_EQ(sig, "1E950F");
        EXPECT_EQ(ProgrammerGlobals().SckSlowdown, c.speedAfter);
        EXPECT_FALSE(programmer->SpeedSearchPending);
        EXPECT_EQ(progress, c.progress);
        EXPECT_TRUE(host.ScriptDone());

        // Found once, the speed is used without searching: 'T', 'O', 'X', 'k'
        // and 's', each command in one bridge write.
        Tap().Sent.clear();
        const std::uint64_t writes = Bus().Device(0).WriteCalls;
        programmer->ReadSignature(sig);
        EXPECT_EQ(sig, "1E950F");
        EXPECT_EQ(Tap().Sent.size(), 15u);
        EXPECT_EQ(Tap().Sent.back(), 's');
        EXPECT_EQ(Bus().Device(0).WriteCalls - writes, 5u);
        programmer->CloseProgrammer();
    }
}

TEST_F(SmartUsbConnectTest, EveryEntryIntoProgrammingModeSearchesAgain) {
    Open();
    std::string sig;
    programmer->ConnectTargetEx(true, sig);
    EXPECT_FALSE(programmer->SpeedSearchPending);
    programmer->LeaveProgMode();
    Firmware().Target().SetMaxSckHz(1500000);
    host.ExpectMessage(TMessageIcon::Information, "ISP speed has been changed to 2");
    programmer->ConnectTargetEx(true, sig);
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 2);

    // Already in programming mode, a pending search still runs on the next read.
    programmer->SpeedSearchPending = true;
    Firmware().Target().SetMaxSckHz(160000);
    host.ExpectMessage(TMessageIcon::Information, "ISP speed has been changed to 5");
    programmer->ConnectTargetEx(true, sig);
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 5);
}

TEST_F(SmartUsbConnectTest, TargetTooSlowForTheSearchClock) {
    Open();
    // Below the slow clock of the entry, the target never answers.
    Firmware().Target().SetMaxSckHz(20000);
    std::string sig;
    const TRaised raised = Raised([&] { programmer->ConnectTargetEx(true, sig); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, NotResponding);
    EXPECT_EQ(raised.Hint, "This may be due a bad connection or ISP Speed too fast in Setup");
    EXPECT_FALSE(programmer->InProgMode);
}

TEST_F(SmartUsbConnectTest, PowerSettingChoosesTheLevelAndTheVoltageCheck) {
    const struct {
        std::uint8_t powerSetting;
        bool selfPowered;
        Bytes firstBytes;
        bool connects;
    } cases[] = {
        {0, true, {'r', 'q', 0x00, 'T'}, true},
        {0, false, {'r'}, false},
        {1, false, {'q', 0xFF, 'T'}, true},
        {2, false, {'q', 0xA9, 'T'}, true},
        {3, true, {'q', 0x00, 'T'}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.powerSetting});
        FreshBus();
        programmer = MakeProgrammer();
        settings.SetValue("MORVEX ISP", "POWERSETTING", int{c.powerSetting}, 1);
        Open();
        Firmware().SetSelfPowered(c.selfPowered);
        std::string sig;
        const TRaised raised = Raised([&] { programmer->ConnectTargetEx(true, sig); });
        const Bytes& sent = Tap().Sent;
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + std::min(sent.size(), c.firstBytes.size())), c.firstBytes);
        EXPECT_EQ(programmer->InProgMode, c.connects);
        if (c.connects) {
            EXPECT_EQ(raised.Kind, TRaised::None);
            EXPECT_EQ(Firmware().PowerLevel(), c.firstBytes[c.firstBytes.size() - 2]);
            Tap().Sent.clear();
            programmer->LeaveProgMode();
            EXPECT_EQ(Tap().Sent, (Bytes{'p', 'q', 0x00}));
            EXPECT_EQ(Firmware().PowerLevel(), 0);
            EXPECT_FALSE(programmer->InProgMode);
            Tap().Sent.clear();
            programmer->LeaveProgMode();
            EXPECT_EQ(Tap().Sent, Bytes{});
        } else {
            // No 'P' went out.
            EXPECT_EQ(sent, Bytes{'r'});
            EXPECT_EQ(raised.Message, "Target Voltage not detected! Enable Power in Setup");
            EXPECT_EQ(raised.Hint, "Check Target is Powered or Enable Power Out in Setup");
            EXPECT_EQ(raised.Detail, "MORVEX ISP");
        }
        programmer->CloseProgrammer();
    }
}

TEST_F(SmartUsbConnectTest, InjectedFaultsRaiseWithinTheirTimeOutsAndLeaveNothingQueued) {
    using Kind = sim::TFirmwareFault::Kind;
    enum class TAction { Connect, ReadSignature, ReadBlock, Wait, UpdiWait };
    const std::string enterHint = "This may be due a bad connection or ISP Speed too fast in Setup";
    const struct {
        const char* name;
        std::uint8_t command;
        sim::TFirmwareFault fault;
        TAction action;
        std::uint16_t replyTimeout;
        TRaised::TKind kind;
        std::string message, hint;
        double waitSeconds;  // the reply wait the failure must take, 0 for none
    } cases[] = {
        {"silent voltage check", 'r', {Kind::Silence}, TAction::Connect, 0, TRaised::Isp, TimedOut,
         "Check Leads and Connections", 8},
        {"target does not enter", 'P', {Kind::ErrorCode, 'C'}, TAction::Connect, 0, TRaised::Isp, NotResponding,
         enterHint, 0},
        {"odd code on entry", 'P', {Kind::ErrorCode, 'X'}, TAction::Connect, 0, TRaised::Isp, NotResponding,
         enterHint, 0},
        {"power reply spoilt", 'q', {Kind::WrongFirstByte, 'x'}, TAction::Connect, 0, TRaised::Isp,
         "ISP Communication failed - check USB lead and click Reset", "", 0},
        {"signature unanswered", 's', {Kind::Silence}, TAction::ReadSignature, 0, TRaised::Isp, TimedOut,
         "Check Leads and Connections", 8},
        {"signature refused", 's', {Kind::ErrorCode, 'C'}, TAction::ReadSignature, 0, TRaised::Isp, TimedOut,
         "Check Leads and Connections", 8},
        {"signature without reply byte", 's', {Kind::ShortRead, 1}, TAction::ReadSignature, 0, TRaised::Isp,
         TimedOut, "Check Leads and Connections", 8},
        {"block read refused", 'b', {Kind::ErrorCode, 'C'}, TAction::ReadBlock, 0, TRaised::Isp, TimedOut,
         "Check Leads and Connections", 8},
        // Block reads wait the whole computed time; the cap is the one-byte replies'.
        {"block read unanswered, long time-out", 'b', {Kind::Silence}, TAction::ReadBlock, 2000, TRaised::Isp,
         TimedOut, "Check Leads and Connections", 250},
        {"reply wait, long time-out", 0, {}, TAction::Wait, 2000, TRaised::Isp, TimedOut,
         "Check Leads and Connections", 187.5},
        {"UPDI link", 0, {}, TAction::UpdiWait, 2000, TRaised::Isp, "UPDI timed out : use Reset button to Reset UPDI",
         "Check Leads and Connections", 4},
    };
    Open();
    std::string sig;
    programmer->ConnectTargetEx(true, sig);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.action == TAction::Connect) programmer->LeaveProgMode();
        if (c.command != 0) Firmware().SetFault(c.command, c.fault);
        if (c.action == TAction::UpdiWait) ProgrammerGlobals().LinkType = LinkUpdi;
        ProgrammerGlobals().ReplyTimeout = c.replyTimeout;
        programmer->ErasePending = true;

        const std::int64_t start = clock.Peek();
        const TRaised raised = Raised([&] {
            std::array<std::uint8_t, 80> block{};
            switch (c.action) {
                case TAction::Connect: programmer->ConnectTargetEx(true, sig); break;
                case TAction::ReadSignature: programmer->ReadSignature(sig); break;
                case TAction::ReadBlock: programmer->ReadBlock(block, 'b', 16, 64, 0); break;
                case TAction::Wait:
                case TAction::UpdiWait: programmer->WaitReady(); break;
            }
        });
        const std::int64_t waited = clock.Peek() - start;
        EXPECT_EQ(raised.Kind, c.kind);
        EXPECT_EQ(raised.Message, c.message);
        EXPECT_EQ(raised.Hint, c.hint);
        EXPECT_EQ(raised.Detail, "MORVEX ISP");
        const auto wait = static_cast<std::int64_t>(c.waitSeconds * 1e6);
        EXPECT_GE(waited, wait);
        // The simulated target reads the clock too, which moves it a little further.
        EXPECT_LT(waited, wait + 500'000);
        EXPECT_EQ(Waiting(), 0u);
        EXPECT_EQ(programmer->ErasePending, c.action != TAction::UpdiWait);
        if (c.action == TAction::UpdiWait) {
            EXPECT_FALSE(programmer->InProgMode);
        }

        // The next command meets no left-overs.
        ProgrammerGlobals().LinkType = LinkUsbIsp;
        sig.clear();
        EXPECT_EQ(Raised([&] { programmer->ConnectTargetEx(true, sig); }).Message, "");
        EXPECT_EQ(sig, "1E950F");
    }
}

TEST_F(SmartUsbConnectTest, BlockReadCopiesTheDataBehindTheOffset) {
    Open();
    std::string sig;
    programmer->ConnectTargetEx(true, sig);
    std::vector<std::uint8_t>& flash = Firmware().Target().Flash();
    for (std::size_t i = 0; i < 64; ++i) flash[i] = static_cast<std::uint8_t>(i * 3);
    programmer->SetAddress(0);
    std::array<std::uint8_t, 70> block{};
    block.fill(0xEE);
    programmer->ReadBlock(block, 'b', 4, 64, 0);
    EXPECT_EQ(block[3], 0xEE);
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(block[4 + i], static_cast<std::uint8_t>(i * 3)) << i;
    EXPECT_EQ(block[68], 0xEE);
    EXPECT_EQ(Waiting(), 0u);
}

sim::TAvrTargetSpec Unlisted() {
    sim::TAvrTargetSpec spec = TargetOf("ATmega328");
    spec.Signature = {0x00, 0x01, 0x02};
    return spec;
}

TEST_F(SmartUsbConnectTest, InformationListsProgrammerAndTarget) {
    const std::vector<std::string> head = {"======== General Information =======", "Programmer ID: RIZUVUDUR",
                                           "Hardware Version: 2.1"};
    const struct {
        const char* name;
        sim::TAvrTargetSpec target;
        bool connectedBefore;
        bool absent;
        std::vector<std::string> tail;
    } cases[] = {
        {"own device", TargetOf("ATmega328"), false, false,
         {"Device Selected: ATmega328", "Target Device Signature: 1E950F (OK)"}},
        {"another device", TargetOf("ATtiny85"), false, false,
         {"Device Selected: ATmega328", "Correct ATmega328 Sig: 1E950F-1E9514", "Signature Read 1E930B ATtiny85"}},
        // The failed entry is reported at once, before the device line.
        {"no target", TargetOf("ATmega328"), false, true,
         {"*Target device not responding", "Device Selected: ATmega328"}},
        // A target gone while connected is entered afresh, in case another board
        // came in its place, and that entry fails as above.
        {"target gone while connected", TargetOf("ATmega328"), true, true,
         {"*Target device not responding", "Device Selected: ATmega328"}},
        // A target that enters but answers the signature of no device.
        {"no known signature", Unlisted(), false, false,
         {"Device Selected: ATmega328", "*Target device not responding"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshBus();
        programmer = MakeProgrammer();
        host.DeviceNames = {{"1E930B", "ATtiny85"}};
        Open(c.target);
        if (c.connectedBefore) {
            std::string sig;
            programmer->ConnectTargetEx(false, sig);
        }
        Firmware().Target().SetAbsent(c.absent);
        if (std::string(c.name) == "another device")
            host.ExpectDeviceSwap("ATtiny85 detected.\r\n\r\nWould you like to swap to this device?");
        host.ExpectInformation();
        programmer->ShowInformation("1.2.3");
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(host.InformationLines, expected);
        EXPECT_EQ(host.InformationSoftware, "1.2.3");
        EXPECT_EQ(host.InformationFirmware, "3.73");
        programmer->CloseProgrammer();
    }
}

TEST_F(SmartUsbConnectTest, TargetPresentOnlyWhileTheLinkSaysSo) {
    const struct {
        const char* name;
        bool selfPowered;
        bool unplugged;
        bool present;
        const char* raised;
    } cases[] = {
        {"powered target", true, false, true, ""},
        {"no target voltage", false, false, false, ""},
        // A bridge that is gone ends the reply wait at once, and says nothing of a target.
        {"programmer gone", true, true, false, "ISP timed out: try a different programming speed in setup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshBus();
        programmer = MakeProgrammer();
        Open();
        Firmware().SetSelfPowered(c.selfPowered);
        if (c.unplugged) Bus().Unplug(0);
        const std::int64_t start = clock.Peek();
        bool present = false;
        EXPECT_EQ(Raised([&] { present = programmer->TargetPresent(); }).Message, c.raised);
        EXPECT_EQ(present, c.present);
        EXPECT_LT(clock.Peek() - start, 500'000);
        EXPECT_EQ(Waiting(), 0u);
    }
}

TEST_F(SmartUsbConnectTest, TestCommandShowsTheDiagnosticsAnswerAndLeavesNothingBehind) {
    const struct {
        const char* name;
        std::uint8_t pinShort;
        const char* shown;
    } cases[] = {
        {"no short", 0, "Return Value=0D"},
        {"short found", '3', "Return Value=3F"},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firmware().SetPinShort(c.pinShort);
        host.ExpectMessage(TMessageIcon::Information, c.shown);
        programmer->TestCommand();
        EXPECT_TRUE(programmer->InProgMode);
        EXPECT_EQ(Waiting(), 0u);
        // The next command reads its own reply.
        EXPECT_EQ(Raised([&] { programmer->ReadLockBits(); }).Message, "");
    }
}

}  // namespace
}  // namespace telvari::test
