/*
 * Checks what happens between an open JTAG programmer and its target: entering programming mode,
 * testing the supply voltage, judging the signature and reporting on the device. A test shapes the
 * simulated target or its firmware, usually opens the link for an ATmega128, and then connects or
 * asks for information. Results are read from the raised error, the scripted host and the list of
 * writes sent to the programmer. A change to the target's signature is made before the link is
 * opened, while faults are set afterwards.
 */
#include "programmers/jtag/JtagRig.h"

namespace telvari::test {
namespace {

using JtagConnectionTest = JtagRig;
using sim::TFirmwareFault;

// Counts writes that equal the wanted bytes as a whole. A longer write that merely starts with
// them does not count, so {'r'} matches a lone 'r' and nothing else.
std::size_t Count(const std::vector<Bytes>& writes, const Bytes& wanted) {
    return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), wanted));
}

// A target answering with the given signature bytes.
std::function<void(sim::TJtagTargetSpec&)> Answering(std::array<std::uint8_t, 3> signature) {
    return [signature](sim::TJtagTargetSpec& spec) { spec.Memory.Signature = signature; };
}

struct TSignatureCase {
    const char* Name;
    std::array<std::uint8_t, 3> Signature;
    const char* Message;
    const char* Hint;
};

class JtagSignatureTest : public JtagRig, public ::testing::WithParamInterface<TSignatureCase> {};

TEST_P(JtagSignatureTest, ASignatureThatIsNoDeviceFailsTheConnect) {
    const TSignatureCase& c = GetParam();
    TargetSpec = Answering(c.Signature);
    Open("ATmega128");
    const TRaised raised = Raised([&] { jtag->ConnectTarget(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, c.Message);
    EXPECT_EQ(raised.Hint, c.Hint);
    EXPECT_EQ(raised.Detail, "MORVEX JTAG");
}

// The two readings lead to different advice: FFFFFF counts as no device answering, 000102 as set
// lock bits. GoogleTest uses Name as the test's suffix, so it must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Signatures, JtagSignatureTest,
    ::testing::Values(
        TSignatureCase{"Erased", {0xFF, 0xFF, 0xFF}, "Device not Detected READING: FFFFFF instead of signature bytes",
                       "Faulty device or JTAGEN Fuse not set. Check connections, device type and fuses"},
        TSignatureCase{"Locked",
                       {0x00, 0x01, 0x02},
                       "Device Lockbits set READING: 000102 instead of signature bytes",
                       "The device may have its lockbits set, or there is a problem with reset and the device is "
                       "not entering ISP correctly"}),
    [](const auto& info) { return info.param.Name; });

TEST_F(JtagConnectionTest, AnAbsentTargetReadsAsNotDetected) {
    Open("ATmega128");
    Jtag().SetAbsent(true);
    EXPECT_EQ(Raised([&] { jtag->ConnectTarget(); }).Message,
              "Device not Detected READING: FFFFFF instead of signature bytes");
}

// The simulated programmer the program runs on a fresh machine, with a device
// that has no JTAG interface: nothing answers on the JTAG pins.
TEST_F(JtagConnectionTest, ADeviceWithoutJtagDoesNotAnswerOnJtag) {
    Bus().AddProgrammer("QT000001", sim::MakeJtagFirmware("ATtiny10"));
    // The host knows this signature, so a successful read could be matched to a name. That no swap
    // is requested shows the connect failed before it got to that point.
    host.DeviceNames["1E9003"] = "ATtiny10";
    jtag->SetDevice(DeviceNamed("ATtiny10"));
    ASSERT_TRUE(jtag->OpenProgrammer());
    std::string sig;
    const TRaised raised = Raised([&] { jtag->ConnectTargetEx(true, sig); });
    EXPECT_EQ(raised.Message, "Device not Detected READING: FFFFFF instead of signature bytes");
    EXPECT_EQ(jtag->LastSignature, "FFFFFF");
    EXPECT_TRUE(host.SwapRequests.empty());
}

// Three 0x0D bytes do not fail the connect as FFFFFF does. The link is reopened once, seen by the
// single '+', '#' write, and the odd signature is still handed to the caller.
TEST_F(JtagConnectionTest, ASignatureOfCarriageReturnsReopensTheProgrammerAndGoesOn) {
    TargetSpec = Answering({0x0D, 0x0D, 0x0D});
    Open("ATmega128");
    std::string sig;
    jtag->ConnectTargetEx(false, sig);
    EXPECT_EQ(sig, "0D0D0D");
    EXPECT_EQ(jtag->LastSignature, "0D0D0D");
    EXPECT_EQ(Count(TakeWrites(), Bytes{'+', '#'}), 1u) << "reopened";
}

TEST_F(JtagConnectionTest, AnotherKnownDeviceIsOfferedAndAnUnknownOneEntersAfresh) {
    TargetSpec = Answering({0x1E, 0x97, 0x04});
    Open("ATmega128");
    host.DeviceNames["1E9704"] = "ATmega1281";
    host.ExpectDeviceSwap("ATmega1281 detected.\r\n\r\nWould you like to swap to this device?");
    std::string sig;
    jtag->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9704");
    EXPECT_EQ(host.SwapRequests, (std::vector<std::string>{"1E9704"}));

    // With the name list empty, the same signature no longer leads to an offer. Leaving the mode
    // and discarding the writes first makes sure that the two '0' commands counted below belong to
    // this connect.
    host.DeviceNames.clear();
    jtag->LeaveProgMode();
    TakeWrites();
    jtag->ConnectTargetEx(true, sig);
    EXPECT_EQ(Count(TakeWrites(), Bytes{'0'}), 2u) << "entered, left and entered again";
    EXPECT_TRUE(jtag->InProgMode);
}

// The signature FFFFFF would make a full connect raise an error. Here the call succeeds and the
// caller's string stays as it was, so the signature was not judged.
TEST_F(JtagConnectionTest, DuringAutoProgramAConnectOnlyEntersProgrammingMode) {
    TargetSpec = Answering({0xFF, 0xFF, 0xFF});
    Open("ATmega128");
    jtag->InAutoProgram = true;
    std::string sig = "caller's";
    jtag->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "caller's");
    EXPECT_TRUE(jtag->InProgMode);
    EXPECT_EQ(Count(TakeWrites(), Bytes{'r'}), 0u) << "neither voltage nor signature checked";
}

TEST_F(JtagConnectionTest, ATargetWithoutVoltageIsReportedAfterOneRetryOnAFreshLink) {
    Open("ATmega128");
    Firmware().SetSelfPowered(false);
    const TRaised raised = Raised([&] { jtag->ConnectTarget(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "Target Voltage not detected!");
    EXPECT_EQ(raised.Hint, "Enable Power in Setup or Power Target");
    EXPECT_FALSE(jtag->InProgMode);
    // The voltage is asked for once on the old link and once after the reopen, which gives two 'r'
    // writes but a single '+', '#' probe.
    const std::vector<Bytes> writes = TakeWrites();
    EXPECT_EQ(Count(writes, Bytes{'+', '#'}), 1u);
    EXPECT_EQ(Count(writes, Bytes{'r'}), 2u);

    ProgrammerGlobals().PowerSetting = 1;
    std::string sig;
    jtag->ConnectTargetEx(false, sig);
    EXPECT_EQ(sig, "1E9702") << "the programmer's own supply feeds the target";
    EXPECT_EQ(Firmware().PowerLevel(), 0xFF);
}

TEST_F(JtagConnectionTest, ATargetThatDoesNotAnswerTheEntryIsReportedWithTheSpeedHint) {
    Open("ATmega128");
    // The fault is set after Open because opening the link sends a '0' as well and would run into
    // it.
    Firmware().SetFault('0', {TFirmwareFault::Kind::ErrorCode, 'C', 1});
    const TRaised raised = Raised([&] { jtag->ConnectTarget(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "Target device not responding, check power, leads & ISP speed in Setup");
    EXPECT_EQ(raised.Hint, "This may be due a bad connection or ISP Speed too fast in Setup");
}

TEST_F(JtagConnectionTest, InformationListsProgrammerDeviceAndSignature) {
    Open("ATmega128");
    host.ExpectInformation();
    jtag->ShowInformation("1.2.3");
    EXPECT_EQ(host.InformationSoftware, "1.2.3");
    EXPECT_EQ(host.InformationFirmware, "3.73");
    EXPECT_EQ(host.InformationLines,
              (std::vector<std::string>{"======== General Information =======", "Programmer ID: RIZUVUDUR",
                                        "Hardware Version: 2.1", "Device Selected: ATmega128",
                                        "Target Device Signature: 1E9702 (OK)"}));
}

TEST_F(JtagConnectionTest, InformationSaysWhatDidNotAnswer) {
    TargetSpec = Answering({0x1E, 0x97, 0x04});
    Open("ATmega128");
    host.ExpectInformation();
    jtag->ShowInformation("v");
    EXPECT_EQ(host.InformationLines.back(), "Correct Sig: 1E9702");
    EXPECT_EQ(host.InformationLines[host.InformationLines.size() - 2], "Signature Read 1E9704 Not Recognised");

    Firmware().SetFault('0', {TFirmwareFault::Kind::ErrorCode, 'X', 1});
    // Programming mode has to be left first, so that the next report must enter it again with '0'
    // and meets the fault. The lines checked below then hold nothing from the first report.
    jtag->LeaveProgMode();
    host.ExpectInformation();
    jtag->ShowInformation("v");
    EXPECT_EQ(host.InformationFirmware, "Unknown Hardware not available");
    EXPECT_EQ(host.InformationLines, (std::vector<std::string>{"*Communications to Programmer Failed",
                                                               "======== General Information ======="}));
}

}  // namespace
}  // namespace telvari::test
