#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/bridge/UsbReceiver.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ScriptedHost.h"
#include "programmers/protocol/SmartParallel.h"
#include "programmers/timing/Clock.h"
#include "sim/bridge/SimBridge.h"

namespace telvari {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Answers the n-th bridge write with the n-th scripted reply; records every write.
class TScriptFirmware final : public sim::TFirmwareModel {
public:
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        Sent.insert(Sent.end(), data.begin(), data.end());
        if (Replies.empty()) return;
        reply = Replies.front();
        Replies.pop_front();
    }
    Bytes Sent;
    std::deque<Bytes> Replies;
};

// The protocol over the bridge layer, the way the USB links carry it: each
// command in one bridge write, replies through a receive batch, waits on the
// process clock.
class TTestLink final : public TSmartParallel {
public:
    TReplyLink Link = TReplyLink::UsbIsp;
    bool UsbClocks = false;
    bool TpiLocked = false;
    int Waits = 0;
    int Purges = 0;

    void ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count, std::uint8_t) override {
        Send({cmd, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
        for (int i = 0; i < count; ++i) dest[static_cast<std::size_t>(offset + i)] = ReadByte();
        CheckReply();
    }
    std::uint8_t ReadByte() override {
        return receiver.ReadByte([this] { return WaitReady(); });
    }
    void WriteByte(std::uint8_t value) override { WriteBytes(std::span<const std::uint8_t>(&value, 1)); }
    void WriteBytes(std::span<const std::uint8_t> bytes) override {
        std::copy(bytes.begin(), bytes.end(), UsbBridge().UsbOutBuffer.begin());
        WriteFTDevice(static_cast<std::uint32_t>(bytes.size()));
        receiver.Restart();
    }
    bool WaitReady() override {
        ++Waits;
        const std::int64_t limit = std::int64_t{ProgrammerGlobals().ReplyTimeout ? ProgrammerGlobals().ReplyTimeout
                                                                                 : std::uint16_t{64}} * 125000;
        const std::int64_t start = Clock().NowMicroseconds();
        for (;;) {
            Host->ProcessMessages();
            GetFTQueueStatus();
            if (UsbBridge().UsbQueueCount != 0) return true;
            if (Clock().NowMicroseconds() - start > limit) {
                PurgeReceive();
                throw EISPException("ISP timed out: try a different programming speed in setup", HardwareName,
                                    "Check Leads and Connections");
            }
        }
    }
    void PurgeReceive() override {
        ++Purges;
        receiver.Purge();
    }
    TReplyLink ReplyLink() const override { return Link; }
    void SetLockedIndication(bool locked) override {
        if (Link == TReplyLink::Tpi)
            TpiLocked = locked;
        else
            TSmartParallel::SetLockedIndication(locked);
    }
    void SendParameters(bool slow) override { SendParametersWith(slow, UsbClocks ? UsbClockTable : ParallelClockTable); }

    using TSmartParallel::AddressBank;

private:
    TUsbReceiver receiver;
};

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        RegisterHardware("MORVEX ISP", ModeIsp, [] { return std::make_unique<TTestLink>(); }, true);
        // As creating the link left it.
        ProgrammerGlobals().ResetDelay = 20;
        SetClock(&clock);
        SetBridgeBackend(&bus);
        UsbBridge().UsbReportErrors = false;
        id = bus.AddProgrammer("QT000001", firmware);
        ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
        link.SetHardwareName("MORVEX ISP");
        link.SetHost(&host);
    }
    void TearDown() override {
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        SetClock(nullptr);
    }

    void Reply(const std::string& bytes) { firmware->Replies.push_back(B(bytes)); }
    Bytes TakeSent() { return std::exchange(firmware->Sent, {}); }
    std::uint32_t Waiting() {
        GetFTQueueStatus();
        return UsbBridge().UsbQueueCount;
    }

    TVirtualClock clock{1000};
    sim::TSimBridge bus;
    std::shared_ptr<TScriptFirmware> firmware = std::make_shared<TScriptFirmware>();
    std::size_t id = 0;
    test::TScriptedHost host;
    TTestLink link;
};

TEST(ClockFactorTest, FactorsPerLinkAndSlowMinimum) {
    const struct {
        std::uint8_t sck;
        bool slow;
        std::uint8_t usb, parallel;
    } cases[] = {
        {0, false, 0, 0},     {1, false, 1, 1},     {2, false, 3, 3},     {3, false, 9, 4},
        {4, false, 12, 6},    {5, false, 18, 25},   {6, false, 84, 50},   {7, false, 170, 100},
        {8, false, 255, 0},   {9, false, 0, 0},     {200, false, 0, 0},   {5, true, 54, 50},
        {6, true, 84, 50},    {7, true, 170, 100},  {8, true, 255, 50},   {9, true, 54, 50},
        {0, true, 54, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClockFactor(UsbClockTable, c.sck, c.slow), c.usb) << int(c.sck) << c.slow;
        EXPECT_EQ(ClockFactor(ParallelClockTable, c.sck, c.slow), c.parallel) << int(c.sck) << c.slow;
    }
}

TEST(ClockFactorTest, ReplyTimeoutFollowsFactorAndHalvedPageSize) {
    const struct {
        std::uint8_t factor;
        std::int32_t pageSize;
        std::uint16_t timeout;
    } cases[] = {
        {255, 256, 32640}, {3, 0, 192},   {1, 128, 64},    {2, 64, 128},      {9, 1, 9},
        {1, 257, 129},     {0, 256, 0},   {255, 0x10000, 16320}, {255, 0x10100, 32640},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyTimeoutFor(c.factor, c.pageSize), c.timeout) << int(c.factor) << " " << c.pageSize;
}

TDevice MakeDevice(TDeviceFeatures features, std::int32_t pageSize) {
    TDevice device("TestChip", ModeIsp, 1, 32768, 1024,
                   {TDeviceOptions(ModeIsp, features, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   TTimings(9, 4, 8))});
    device.FlashPageSize = pageSize;
    return device;
}

TEST_F(ProtocolTest, SendParametersSendsTimingsOptionsResetDelayAndLinkByte) {
    const TDevice all = MakeDevice({0, 5, 19, 20}, 128);
    const TDevice none = MakeDevice({}, 0);
    const struct {
        const TDevice* device;
        bool usbClocks;
        std::int32_t linkType;
        std::uint8_t sck;
        bool slow;
        std::uint8_t flashOverride, eepromOverride;
        std::uint8_t userArea0;
        Bytes sent;
        std::uint16_t timeout;
    } cases[] = {
        {&all, true, LinkUsbIsp, 8, false, 0, 0, '+',
         {'T', 4, 4, 8, 9, 'O', 0x15, 0x0E, 255, 'X', 0, 20, 'k', 21}, 16320},
        {&none, true, LinkUsbJtag, 5, true, 0, 0, 0,
         {'T', 4, 4, 8, 9, 'O', 0x14, 0x00, 54, 'X', 0, 20, 'k', 11}, 3456},
        {&all, false, LinkParallel, 3, false, 30, 12, '+',
         {'T', 30, 30, 12, 9, 'O', 0x15, 0x0E, 4, 'X', 0, 20}, 256},
        {&none, false, LinkUsbIsp, 8, false, 0, 7, 0,
         {'T', 4, 4, 7, 9, 'O', 0x14, 0x00, 0, 'X', 0, 20, 'k', 11}, 0},
    };
    for (const auto& c : cases) {
        link.SetDevice(*c.device);
        link.UsbClocks = c.usbClocks;
        link.FlashTimeOverride = c.flashOverride;
        link.EepromTimeOverride = c.eepromOverride;
        ProgrammerGlobals().LinkType = c.linkType;
        ProgrammerGlobals().SckSlowdown = c.sck;
        // Each case is a programmer of its own: the user area is read once per open.
        CloseFTDevice();
        bus.Device(id).UserArea[0] = c.userArea0;
        ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
        for (int i = 0; i < 4; ++i) Reply("\r");
        link.SendParameters(c.slow);
        EXPECT_EQ(TakeSent(), c.sent);
        EXPECT_EQ(ProgrammerGlobals().ReplyTimeout, c.timeout);
        firmware->Replies.clear();
        DrainFTReceive();
    }
}

TEST_F(ProtocolTest, ResetDelayIsTwentyForANewProtocolObjectAndSentHighByteFirst) {
    ProgrammerGlobals().ResetDelay = 500;
    TTestLink fresh;
    EXPECT_EQ(ProgrammerGlobals().ResetDelay, 20);
    ProgrammerGlobals().ResetDelay = 0x1234;
    const TDevice device = MakeDevice({}, 0);
    link.SetDevice(device);
    ProgrammerGlobals().LinkType = LinkParallel;
    for (int i = 0; i < 3; ++i) Reply("\r");
    link.SendParameters(false);
    const Bytes sent = TakeSent();
    EXPECT_EQ(Bytes(sent.end() - 3, sent.end()), (Bytes{'X', 0x12, 0x34}));
}

TEST_F(ProtocolTest, SetAddressSendsTheBankByteWhenTheBankChanges) {
    const struct {
        int address;
        Bytes sent;
    } steps[] = {
        {0, {'z', 0, 'A', 0, 0}},
        {0x1240, {'A', 0x12, 0x40}},
        {0x10000, {'A', 0, 0, 'z', 1}},
        {0x10040, {'A', 0x00, 0x40}},
        {0x40, {'z', 0, 'A', 0x00, 0x40}},
        {0x1FFC0, {'z', 1, 'A', 0xFF, 0xC0}},
        {0, {'z', 0, 'A', 0, 0}},
        {0, {'z', 0, 'A', 0, 0}},
    };
    for (const auto& s : steps) {
        for (std::uint8_t b : s.sent)
            if (b == 'z' || b == 'A') Reply(b == 'z' ? "\x01" : "\r");
        link.SetAddress(s.address);
        EXPECT_EQ(TakeSent(), s.sent) << std::hex << s.address;
        EXPECT_EQ(Waiting(), 0u);
    }
}

TEST_F(ProtocolTest, SetAddressAboveTheFirstBankReachesTheFirmwareFromTheStart) {
    Reply("\x01");
    Reply("\r");
    link.SetAddress(0x10040);
    EXPECT_EQ(TakeSent(), (Bytes{'z', 1, 'A', 0x00, 0x40}));
}

struct TReplyCase {
    TReplyLink link;
    std::string reply;
    enum TKind { Ok, Isp, NotFound, Verify, CheckSum } kind;
    std::string message, hint;
};

TEST_F(ProtocolTest, CheckReplyJudgesEveryCodePerLink) {
    using L = TReplyLink;
    const std::string comm = "ISP Communication failed - check USB lead and click Reset";
    const std::string gone = "Target device not responding, check power, leads & ISP speed in Setup";
    const std::string noTarget = "No Target: Check Connections and Reset Programmer";
    const std::string locked = "Target Device is Locked. Use Erase to clear lockbits";
    const std::string lockedHint = "Only Erase Function and Auto Program Erase work on locked device";
    const std::string leads = "Check Leads and Connections";
    const TReplyCase cases[] = {
        {L::Parallel, "\r", TReplyCase::Ok, "", ""},
        {L::Parallel, "x", TReplyCase::Isp, comm, ""},
        {L::Parallel, "?$", TReplyCase::CheckSum, "Bad CheckSum", ""},
        {L::Parallel, "?C", TReplyCase::NotFound, gone, ""},
        {L::Parallel, "?V", TReplyCase::Verify, "Your target device failed verification", ""},
        {L::Parallel, "?L", TReplyCase::Isp, comm, ""},
        {L::Parallel, "?S", TReplyCase::Isp, comm, ""},
        {L::Parallel, "?X", TReplyCase::Isp, comm, ""},

        {L::UsbIsp, "\r", TReplyCase::Ok, "", ""},
        {L::UsbIsp, "x", TReplyCase::Isp, comm, ""},
        {L::UsbIsp, "?$", TReplyCase::CheckSum, "Bad CheckSum", ""},
        {L::UsbIsp, "?C", TReplyCase::NotFound, gone, "Check Leads and Connections and speed in Setup"},
        {L::UsbIsp, "?V", TReplyCase::Verify, "Your target device failed verification", ""},
        {L::UsbIsp, "?L", TReplyCase::NotFound, gone, "sent: 76"},
        {L::UsbIsp, "?S", TReplyCase::NotFound, gone, "sent: 83"},
        {L::UsbIsp, "?X", TReplyCase::NotFound, gone, "sent: 88"},

        {L::Jtag, "\r", TReplyCase::Ok, "", ""},
        {L::Jtag, "x", TReplyCase::Isp, comm, leads},
        {L::Jtag, "?$", TReplyCase::CheckSum, "Bad CheckSum", ""},
        {L::Jtag, "?C", TReplyCase::NotFound, gone, "Check Leads and Connections and speed in Setup"},
        {L::Jtag, "?V", TReplyCase::Verify, "Your target device failed verification", ""},
        {L::Jtag, "?L", TReplyCase::Isp, comm, leads},
        {L::Jtag, "?S", TReplyCase::Isp, comm, leads},
        {L::Jtag, "?X", TReplyCase::Isp, comm, leads},

        {L::Tpi, "\r", TReplyCase::Ok, "", ""},
        {L::Tpi, "x", TReplyCase::Isp, comm, ""},
        {L::Tpi, "?$", TReplyCase::CheckSum, "Bad CheckSum", ""},
        {L::Tpi, "?C", TReplyCase::NotFound, noTarget, "Check Leads, connections and speed in Setup."},
        {L::Tpi, "?V", TReplyCase::Verify, "Your target device failed verification", ""},
        {L::Tpi, "?L", TReplyCase::NotFound, locked, lockedHint},
        {L::Tpi, "?S", TReplyCase::NotFound, noTarget, "sent: 83"},
        {L::Tpi, "?X", TReplyCase::NotFound, noTarget, "sent: 88"},

        {L::Updi, "\r", TReplyCase::Ok, "", ""},
        {L::Updi, "x", TReplyCase::Isp, comm, ""},
        {L::Updi, "?$", TReplyCase::CheckSum, "Bad CheckSum", ""},
        {L::Updi, "?C", TReplyCase::NotFound, noTarget, "Check Leads, connections and speed in Setup."},
        {L::Updi, "?V", TReplyCase::Verify, "Your target device failed verification", ""},
        {L::Updi, "?L", TReplyCase::NotFound, locked, lockedHint},
        {L::Updi, "?S", TReplyCase::NotFound, locked, lockedHint},
        {L::Updi, "?X", TReplyCase::NotFound, noTarget, "sent: 88"},
    };
    for (const auto& c : cases) {
        const std::string where = std::to_string(static_cast<int>(c.link)) + " " + c.reply;
        link.Link = c.link;
        link.InProgMode = true;
        link.ErasePending = true;
        link.DeviceLocked = true;
        link.TpiLocked = true;
        link.Purges = 0;
        Reply(c.reply);
        link.WriteCommand('P');
        TReplyCase::TKind got = TReplyCase::Ok;
        std::string message, hint;
        try {
            link.CheckReply();
        } catch (const EISPException& e) {
            got = TReplyCase::Isp;
            message = e.Message();
            hint = e.Hint;
            EXPECT_EQ(e.Detail, "MORVEX ISP") << where;
        } catch (const ETargetNotFound& e) {
            got = TReplyCase::NotFound;
            message = e.Message();
            hint = e.Hint;
        } catch (const EVerifyError& e) {
            got = TReplyCase::Verify;
            message = e.Message();
        } catch (const EBadCheckSum& e) {
            got = TReplyCase::CheckSum;
            message = e.Message();
        }
        EXPECT_EQ(got, c.kind) << where;
        EXPECT_EQ(message, c.message) << where;
        EXPECT_EQ(hint, c.hint) << where;
        EXPECT_EQ(link.InProgMode, c.reply[0] != '?') << where;
        // Whatever else the programmer sent after a failure is dropped.
        EXPECT_EQ(link.Purges, c.kind == TReplyCase::Ok ? 0 : 1) << where;

        const bool clearsLocked = c.link == L::Tpi || c.link == L::Updi;
        const bool setsLocked = (c.link == L::Tpi && c.reply == "?L") ||
                                (c.link == L::Updi && (c.reply == "?L" || c.reply == "?S"));
        const bool lockedNow = c.link == L::Tpi ? link.TpiLocked : link.DeviceLocked;
        EXPECT_EQ(lockedNow, clearsLocked ? setsLocked : true) << where;
        EXPECT_EQ(link.ErasePending, !(clearsLocked && c.reply == "?C")) << where;
        DrainFTReceive();
    }
}

TEST_F(ProtocolTest, OnlyTheParallelLinkWaitsBeforeTheReply) {
    for (TReplyLink l : {TReplyLink::Parallel, TReplyLink::UsbIsp}) {
        link.Link = l;
        Reply("\r");
        link.WriteCommand(':');
        link.Waits = 0;
        link.CheckReply();
        // The read of the byte itself waits once on every link.
        EXPECT_EQ(link.Waits, l == TReplyLink::Parallel ? 2 : 1);
    }
}

TEST_F(ProtocolTest, UpdiWithAllowLockedCountsALockedReplyAsSuccess) {
    link.Link = TReplyLink::Updi;
    link.AllowLocked = true;
    link.InProgMode = true;
    for (const char* reply : {"?L", "?S"}) {
        link.DeviceLocked = false;
        Reply(reply);
        link.WriteCommand('P');
        EXPECT_NO_THROW(link.CheckReply()) << reply;
        EXPECT_TRUE(link.DeviceLocked);
        EXPECT_FALSE(link.InProgMode);
    }
    link.Link = TReplyLink::Tpi;
    Reply("?L");
    link.WriteCommand('P');
    EXPECT_THROW(link.CheckReply(), ETargetNotFound);
}

TEST_F(ProtocolTest, FirmwareVersionMustBe0373) {
    Reply("\x03\x73\r");
    EXPECT_NO_THROW(link.CheckFirmwareVersion());
    EXPECT_EQ(TakeSent(), B("V"));
    Reply("\x03\x72\r");
    try {
        link.CheckFirmwareVersion();
        ADD_FAILURE();
    } catch (const EFirmwareMisMatch& e) {
        EXPECT_EQ(e.Message(), "Your ISP needs a firmware update  0372");
    }
    Reply(std::string("\x00\x00\r", 3));
    EXPECT_THROW(link.CheckFirmwareVersion(), EFirmwareMisMatch);
}

TEST_F(ProtocolTest, IdentificationTextsAndFirmwareFileName) {
    std::string text;
    link.UsbLink = true;
    link.GetExpectedID(text);
    EXPECT_EQ(text, "RIZUVUDUR");
    link.UsbLink = false;
    link.GetExpectedID(text);
    EXPECT_EQ(text, "VODORERAD");
    link.GetFirmwareFileName(text);
    EXPECT_EQ(text, "diduvi0373");

    Reply("VORLA ISP\r");
    link.ReadProgrammerID(text);
    EXPECT_EQ(text, "VORLA ISP");
    EXPECT_EQ(TakeSent(), B("S"));

    // Command 0 reads without sending.
    Reply("ab\r");
    link.WriteCommand('v');
    TakeSent();
    link.CommandRead(0, 2, text);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(TakeSent(), Bytes{});
}

TEST_F(ProtocolTest, ExtendedAddressGoesOutAsFourRawInstructionBytes) {
    for (int i = 0; i < 4; ++i) Reply("\xAA\r");
    link.LoadExtendedAddress(1);
    EXPECT_EQ(TakeSent(), (Bytes{'I', 0x4D, 'I', 0x00, 'I', 0x01, 'I', 0xFF}));
    EXPECT_EQ(Waiting(), 0u);
}

TEST_F(ProtocolTest, ErrorSignalCommandsCheckTheirReply) {
    Reply("\r");
    link.ErrorSignalOn();
    Reply("?C");
    EXPECT_THROW(link.ErrorSignalOff(), ETargetNotFound);
    EXPECT_EQ(TakeSent(), B(":;"));
}

TEST_F(ProtocolTest, TargetPresentOnlyForACarriageReturn) {
    link.InProgMode = true;
    Reply("\r");
    EXPECT_TRUE(link.TargetPresent());
    EXPECT_TRUE(link.InProgMode);
    Reply("?-");
    EXPECT_FALSE(link.TargetPresent());
    // A target without voltage is out of programming mode, and the next board
    // is entered afresh.
    EXPECT_FALSE(link.InProgMode);
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(TakeSent(), B("rr"));

    // A link that fails tells nothing about the target: its failure is no answer.
    // Silence: the wait times out on the virtual clock.
    const std::int64_t before = clock.Peek();
    EXPECT_THROW(link.TargetPresent(), EISPException);
    EXPECT_GE(clock.Peek() - before, 64 * 125000);

    // Only the first byte arrives.
    Reply("?");
    EXPECT_THROW(link.TargetPresent(), EISPException);

    bus.Unplug(id);
    EXPECT_THROW(link.TargetPresent(), EISPException);
}

TEST_F(ProtocolTest, TargetPresentLetsAnAbortThrough) {
    host.OnProcessMessages = [] { throw EAbortOp("Operation Aborted"); };
    EXPECT_THROW(link.TargetPresent(), EAbortOp);
}

// A bridge that says more bytes wait than its reads then deliver.
class TShortReadBridge final : public TBridgeBackend {
public:
    std::string Data;
    TBridgeStatus DeviceCount(std::uint32_t& count) override { return count = 1, BRIDGE_OK; }
    TBridgeStatus SerialNumberByIndex(std::uint32_t, std::span<char>) override { return BRIDGE_OK; }
    TBridgeStatus DescriptionByIndex(std::uint32_t, std::span<char>) override { return BRIDGE_OK; }
    TBridgeStatus OpenBySerialNumber(const char*, TBridgeHandle& h) override { return h = 1, BRIDGE_OK; }
    TBridgeStatus Close(TBridgeHandle) override { return BRIDGE_OK; }
    TBridgeStatus Read(TBridgeHandle, std::span<std::uint8_t> dest, std::uint32_t& done) override {
        const std::size_t n = std::min<std::size_t>({dest.size(), Data.size(), 3});
        std::copy_n(Data.begin(), n, dest.begin());
        Data.erase(0, n);
        done = static_cast<std::uint32_t>(n);
        return BRIDGE_OK;
    }
    TBridgeStatus Write(TBridgeHandle, std::span<const std::uint8_t>, std::uint32_t& done) override {
        return done = 0, BRIDGE_OK;
    }
    TBridgeStatus QueueStatus(TBridgeHandle, std::uint32_t& count) override {
        count = Data.empty() ? 0 : 10;
        return BRIDGE_OK;
    }
    TBridgeStatus PurgeTransmit(TBridgeHandle) override { return BRIDGE_OK; }
    TBridgeStatus ResetDevice(TBridgeHandle) override { return BRIDGE_OK; }
    TBridgeStatus ResetPort(TBridgeHandle) override { return BRIDGE_OK; }
    TBridgeStatus SetBaudRate(TBridgeHandle, std::uint32_t) override { return BRIDGE_OK; }
    TBridgeStatus SetLatencyTimer(TBridgeHandle, std::uint8_t) override { return BRIDGE_OK; }
    TBridgeStatus SetUsbParameters(TBridgeHandle, std::uint32_t, std::uint32_t) override { return BRIDGE_OK; }
    TBridgeStatus SetBitMode(TBridgeHandle, std::uint8_t, std::uint8_t) override { return BRIDGE_OK; }
    TBridgeStatus GetBitMode(TBridgeHandle, std::uint8_t&) override { return BRIDGE_OK; }
    TBridgeStatus ReadUserArea(TBridgeHandle, std::span<std::uint8_t>, std::uint32_t&) override { return BRIDGE_OK; }
};

TEST_F(ProtocolTest, PurgeDropsTheBatchAndWhatTheBridgeHolds) {
    TUsbReceiver receiver;
    Reply("abc");
    link.WriteCommand('x');
    auto wait = [this] { return link.WaitReady(); };
    EXPECT_EQ(receiver.ReadByte(wait), 'a');
    bus.Device(id).Received.assign({'l', 'a', 't', 'e'});
    receiver.Purge();
    EXPECT_EQ(Waiting(), 0u);
    Reply("Z");
    link.WriteCommand('y');
    EXPECT_EQ(receiver.ReadByte(wait), 'Z');
}

TEST(UsbReceiverTest, HandsOutOnlyTheBytesAReadDelivered) {
    ResetUsbBridge();
    TShortReadBridge bridge;
    SetBridgeBackend(&bridge);
    UsbBridge().UsbReportErrors = false;
    bridge.Data = "abcdefg";
    UsbBridge().UsbInBuffer.fill('#');
    TUsbReceiver receiver;
    int waits = 0;
    auto wait = [&waits]() {
        ++waits;
        GetFTQueueStatus();
        if (UsbBridge().UsbQueueCount == 0) throw EISPException("ISP timed out: try a different programming speed in setup", "", "");
        return true;
    };
    std::string got;
    for (int i = 0; i < 7; ++i) got.push_back(static_cast<char>(receiver.ReadByte(wait)));
    EXPECT_EQ(got, "abcdefg");
    EXPECT_EQ(waits, 3);
    EXPECT_THROW(receiver.ReadByte(wait), EISPException);
    ResetUsbBridge();
}

}  // namespace
}  // namespace telvari
