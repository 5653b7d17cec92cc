/*
 * Connects the USB programmer to simulated targets and checks how the signature it reads is
 * judged: taken as it is, taken with an offer to swap to the device found, or refused as not
 * responding. Each row gets a fresh bus and a new programmer, which is opened before
 * ConnectTargetEx runs and closed at the end of the row.
 */
#include "programmers/SmartUsbFixture.h"

namespace telvari::test {
namespace {

constexpr const char* NotResponding = "Target device not responding, check power, leads & ISP speed in Setup";
constexpr const char* TimedOut = "ISP timed out: try a different programming speed in setup";

class SmartUsbConnectTest : public SmartUsbTest {
public:
    void Open(const sim::TAvrTargetSpec& spec) {
        AddProgrammer("QT1", spec);
        ASSERT_TRUE(programmer->OpenProgrammer());
        // Drops what opening the programmer sent, so that Sent starts with the traffic of the test
        // itself.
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
        // The row with no expected signature is the foreign target, whose bytes 00 01 02 read as
        // 000102; it has no lookup name, so nothing is stored under that key.
        const std::string targetSig = c.sig.empty() ? "000102" : c.sig;
        if (!c.lookupName.empty()) host.DeviceNames[targetSig] = c.lookupName;
        Open(c.target);
        // Queued before the connect, because the question comes up while ConnectTargetEx runs.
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
        // A swap is requested with the signature read, 1E930B for the ATtiny85, and only when
        // asking is allowed and the lookup gives a name.
        EXPECT_EQ(host.SwapRequests, c.swapMessage.empty() ? std::vector<std::string>{} : std::vector{c.sig});
        EXPECT_EQ(Waiting(), 0u);
        programmer->CloseProgrammer();
    }
}

}  // namespace
}  // namespace telvari::test
