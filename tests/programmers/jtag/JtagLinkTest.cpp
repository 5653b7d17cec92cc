/*
 * Checks the JTAG programmer's link from creation to close: probing and identifying the
 * programmer, the exact bytes of its commands, the ID code, the settings and the setup dialog.
 * Most tests attach a simulated programmer, spoil or adjust it where needed, open the link and
 * compare the recorded writes, the raised error or the host's status lines. Taking the writes also
 * empties the record, so a test can look at one step at a time. The last test runs the path from
 * environment variables to flash contents, switching between two programmer kinds on one bus.
 */
#include <cstdlib>

#include "programmers/jtag/JtagRig.h"

namespace telvari::test {
namespace {

using JtagLinkTest = JtagRig;
using sim::TFirmwareFault;

constexpr const char* NotResponding = "ISP is not responding, check your communications settings";

std::size_t Count(const std::vector<Bytes>& writes, const Bytes& wanted) {
    return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), wanted));
}

TEST_F(JtagLinkTest, EachProgrammerOfTheKindComesWithAFreshAvrJtagObject) {
    const THardware kind = GetHardwareByName("morvex jtag");
    EXPECT_EQ(kind.Id, ModeJtag);
    EXPECT_TRUE(kind.Visible);
    // The 5 marks the present object. Creating another programmer of the kind has to replace it
    // with one whose Version is 0 again, so nothing kept in the old object carries over.
    AVRJTAG().Version = 5;
    const TAVRJTAG* before = &AVRJTAG();
    std::unique_ptr<TISPProgrammer> another = CreateHardware(IndexOfHardware("MORVEX JTAG"));
    EXPECT_NE(&AVRJTAG(), before);
    EXPECT_EQ(AVRJTAG().Version, 0);
    EXPECT_EQ(AVRJTAG().HardwareName, "") << "failures raised through it carry no detail";
    EXPECT_EQ(another->HardwareName, "MORVEX JTAG");
    EXPECT_TRUE(another->HasOptions);
    EXPECT_TRUE(another->HasInformation);
}

TEST_F(JtagLinkTest, OpenSetsUpTheBridgeAndSendsEachCommandWithItsArgumentsInOneWrite) {
    Attach("ATmega128");
    ASSERT_TRUE(jtag->OpenProgrammer());
    const std::vector<Bytes> writes = TakeWrites();
    // The checks below index the first four writes, so the test must stop here if there are fewer.
    ASSERT_GE(writes.size(), 4u);
    // The 'R' left on its own before the reset pulse; the pulse bytes stay out
    // of the first flush.
    EXPECT_EQ(writes[0], (Bytes{'R'}));
    EXPECT_EQ(writes[1], (Bytes{'+', '#'}));
    EXPECT_EQ(writes[2], (Bytes{'+', 'S'}));
    EXPECT_EQ(writes[3], (Bytes{'V'}));
    EXPECT_EQ(Count(writes, Bytes{'W', 8, 0xFF}), 1u);
    EXPECT_EQ(Count(writes, Bytes{'3', 1}), 1u);
    // After '4' come the number of data bytes, high byte first, then the data and the number of
    // bits, again high byte first. Here 0, 4 announces four bytes and 0, 32 says that all 32 bits
    // are shifted.
    EXPECT_EQ(Count(writes, Bytes{'4', 0, 4, '1', '0', '1', '0', 0, 32}), 1u) << "IDCODE read with the filler 0101";
    EXPECT_EQ(Count(writes, Bytes{'2', 0, 4}), 1u);
    EXPECT_EQ(writes.back(), (Bytes{'0'}));
    EXPECT_EQ(Count(writes, Bytes{'k', 11}), 1u);

    const sim::TSimBridgeDevice& device = Bus().Device(0);
    EXPECT_EQ(device.PinWrites, (Bytes{0x00, 0xFF}));
    EXPECT_EQ(device.BaudRate, 921600u);
    EXPECT_EQ(device.Latency, 2) << "the JTAG kind's default latency";
    EXPECT_EQ(device.InTransferSize, 0u) << "no USB transfer sizes on this link";
    EXPECT_EQ(ProgrammerGlobals().LinkType, LinkUsbJtag);
    EXPECT_EQ(host.StatusLines, (std::vector<std::string>{" Rev-A: PartNo-9702: Man.ID-01F"}));
    EXPECT_TRUE(jtag->IsOpen);
    EXPECT_FALSE(jtag->InProgMode);
}

TEST_F(JtagLinkTest, EnteringProgrammingModeShiftsTheEnableValueLowByteFirst) {
    Open("ATmega128");
    jtag->EnterProgMode();
    const std::vector<Bytes> writes = TakeWrites();
    EXPECT_EQ(writes[0], (Bytes{'q', 0}));
    EXPECT_EQ(writes[1], (Bytes{'0'}));
    // The enable value 0xA370 goes out as 0x70, 0xA3: two data bytes, then 0x0010 for 16 bits. The
    // reset write below has the same form with one byte and a single bit.
    EXPECT_EQ(Count(writes, Bytes{'4', 0x00, 0x02, 0x70, 0xA3, 0x00, 0x10}), 1u);
    EXPECT_EQ(Count(writes, Bytes{'4', 0x00, 0x01, 0x01, 0x00, 0x01}), 1u) << "AVR_RESET held with one bit";
    EXPECT_TRUE(Jtag().ProgEnabled());
    EXPECT_TRUE(jtag->InProgMode);

    jtag->LeaveProgMode();
    EXPECT_FALSE(Jtag().ProgEnabled());
    EXPECT_FALSE(Jtag().InReset());
    EXPECT_EQ(Jtag().State(), sim::TJtagTarget::TState::TestLogicReset);
    const std::vector<Bytes> leave = TakeWrites();
    EXPECT_EQ(leave[leave.size() - 2], (Bytes{'9'}));
    EXPECT_EQ(leave.back(), (Bytes{'q', 0}));
}

TEST_F(JtagLinkTest, ASecondProbeRescuesTheOpenAndChecksTheFirmwareTwice) {
    Attach("ATmega128");
    // Only the end of the '#' answer is wrong, so the open goes on to the '*' probe and succeeds.
    // The version is then asked for twice, hence the two 'V' writes.
    Firmware().SetProbeEnd('#', 'x');
    ASSERT_TRUE(jtag->OpenProgrammer());
    const std::vector<Bytes> writes = TakeWrites();
    EXPECT_EQ(Count(writes, Bytes{'*'}), 1u);
    EXPECT_EQ(Count(writes, Bytes{'V'}), 2u);
}

struct TProbeCase {
    const char* Name;
    std::function<void(sim::TJtagFirmware&)> Spoil;
    TRaised::TKind Kind;
    const char* Message;
    const char* Hint;
};

class JtagProbeTest : public JtagRig, public ::testing::WithParamInterface<TProbeCase> {};

TEST_P(JtagProbeTest, AFailedProbeFailsTheOpen) {
    const TProbeCase& c = GetParam();
    Attach("ATmega128");
    c.Spoil(Firmware());
    const TRaised raised = Raised([&] { jtag->OpenProgrammer(); });
    EXPECT_EQ(raised.Kind, c.Kind);
    EXPECT_EQ(raised.Message, c.Message);
    EXPECT_EQ(raised.Hint, c.Hint);
    // A failed probe leaves the device open, unlike a busy device, which never gets that far and
    // leaves IsOpen false.
    EXPECT_TRUE(jtag->IsOpen) << "the next open closes the device first";
}

// The second probe helps against a wrong end byte, not against a missing or error reply: the
// Silence and ErrorReply cases spoil '#' alone and still fail. Version 0x0372 is refused both on
// the direct way and after the second probe, as a Mismatch with an empty hint.
INSTANTIATE_TEST_SUITE_P(
    Probes, JtagProbeTest,
    ::testing::Values(
        TProbeCase{"BothProbesWrong",
                   [](sim::TJtagFirmware& f) {
                       f.SetProbeEnd('#', 'x');
                       f.SetProbeEnd('*', 'x');
                   },
                   TRaised::Isp, NotResponding, "Disconnect/Reconnect target AVR"},
        TProbeCase{"Silence",
                   [](sim::TJtagFirmware& f) { f.SetFault('#', {TFirmwareFault::Kind::Silence, 0, 1}); },
                   TRaised::Isp, NotResponding, "Disconnect/Reconnect target AVR"},
        TProbeCase{"ErrorReplyInsteadOfTheAnswer",
                   [](sim::TJtagFirmware& f) { f.SetFault('#', {TFirmwareFault::Kind::ErrorCode, '$', 1}); },
                   TRaised::Isp, NotResponding, "Disconnect/Reconnect target AVR"},
        TProbeCase{"OldFirmwareAfterTheSecondProbe",
                   [](sim::TJtagFirmware& f) {
                       f.SetProbeEnd('#', 'x');
                       f.SetVersion(0x0372);
                   },
                   TRaised::Mismatch, "Your ISP needs a firmware update  0372", ""},
        TProbeCase{"OldFirmware", [](sim::TJtagFirmware& f) { f.SetVersion(0x0372); }, TRaised::Mismatch,
                   "Your ISP needs a firmware update  0372", ""}),
    [](const auto& info) { return info.param.Name; });

TEST_F(JtagLinkTest, AnotherProgrammerIdentificationShowsTheWarningFirst) {
    Attach("ATmega128");
    Firmware().SetIdentification("SOMETHING");
    host.ExpectMessage(TMessageIcon::Warning,
                       "You have appear to have selected the wrong programmer from the \r\nprogrammer pull down "
                       "menu.  Please check your settings and re-try.");
    const TRaised raised = Raised([&] { jtag->OpenProgrammer(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, NotResponding);
    EXPECT_EQ(raised.Hint, "");
    EXPECT_EQ(raised.Detail, "MORVEX JTAG");
}

TEST_F(JtagLinkTest, TheCommonIdentificationIsAccepted) {
    Attach("ATmega128");
    Firmware().SetIdentification("VORLA ISP");
    EXPECT_TRUE(jtag->OpenProgrammer());
}

TEST_F(JtagLinkTest, NoProgrammerOrABusyOneFailsTheOpen) {
    // Nothing is attached yet, so the bus is empty and the first open finds no device. Attach
    // comes later for the busy case.
    jtag->SetDevice(DeviceNamed("ATmega128"));
    TRaised raised = Raised([&] { jtag->OpenProgrammer(); });
    EXPECT_EQ(raised.Message, "No USB devices found!");
    EXPECT_EQ(raised.Hint, "Plug in Programmer");

    Attach("ATmega128");
    // Marks the device as already held by someone else, so the open is refused with a warning
    // before the error is raised.
    Bus().Device(0).Open = true;
    host.ExpectMessage(TMessageIcon::Warning, "Programmer in Use or bad USB connection\r\nReplug device");
    raised = Raised([&] { jtag->OpenProgrammer(); });
    EXPECT_EQ(raised.Message, NotResponding);
    EXPECT_EQ(raised.Hint, "USB Problem");
    EXPECT_FALSE(jtag->IsOpen);
}

struct TIdCase {
    std::uint32_t IdCode;
    const char* Text;
};

class JtagIdTest : public JtagRig, public ::testing::WithParamInterface<TIdCase> {};

// The top four bits give the revision letter, the next sixteen the part and bits 11 to 1 the
// maker. For 0x3970203F that is 3, shown as D, then 9702, and 0x03F shifted right by one, 01F. Bit
// 0 is dropped: 0x1ABCDFFE has it clear and still yields 7FF from 0xFFE.
TEST_P(JtagIdTest, TheIdCodeIsSplitIntoVersionPartAndMaker) {
    TargetSpec = [](sim::TJtagTargetSpec& spec) { spec.IdCode = GetParam().IdCode; };
    Open("ATmega128");
    host.StatusLines.clear();
    std::string id;
    jtag->ReadJTAGID(id);
    EXPECT_EQ(id, GetParam().Text);
    EXPECT_EQ(host.StatusLines, (std::vector<std::string>{GetParam().Text}));
}

INSTANTIATE_TEST_SUITE_P(Codes, JtagIdTest,
                         ::testing::Values(TIdCase{0x3970203F, " Rev-D: PartNo-9702: Man.ID-01F"},
                                           TIdCase{0x0980103F, " Rev-A: PartNo-9801: Man.ID-01F"},
                                           TIdCase{0x1ABCDFFE, " Rev-B: PartNo-ABCD: Man.ID-7FF"}));

TEST_F(JtagLinkTest, SettingsLoadWithTheJtagDefaultsAndSaveInTheirOrder) {
    jtag->SetDevice(DeviceNamed("ATmega128"));
    jtag->LoadSettings();
    EXPECT_EQ(ProgrammerGlobals().UsbLatency, 2);
    EXPECT_EQ(jtag->FlashTimeOverride, 0);
    EXPECT_EQ(ProgrammerGlobals().ResetDelay, 50);
    EXPECT_EQ(jtag->LastLowFuse, 0xE1);
    EXPECT_EQ(jtag->LastHighFuse, 0x99);
    EXPECT_EQ(jtag->LastExtFuse, 0xFD);

    // The ATmega16 has no extended fuse, so the stored 0x12 is passed over and the field becomes
    // 0xFF instead of keeping the 0xFD of the previous device.
    settings.SetValue("MORVEX JTAG", "EXTFUSE", 0x12, 1);
    jtag->SetDevice(DeviceNamed("ATmega16"));
    jtag->LoadSettings();
    EXPECT_EQ(jtag->LastExtFuse, 0xFF) << "a device without an extended fuse does not read the key";

    settings.SetValue("MORVEX JTAG", "HIGHFUSE", 0x89, 1);
    settings.SetValue("MORVEX JTAG", "POWERSETTING", 2, 1);
    jtag->LoadSettings();
    EXPECT_EQ(jtag->LastHighFuse, 0x89);
    EXPECT_EQ(ProgrammerGlobals().PowerSetting, 2);

    TISPSettings saved{std::filesystem::temp_directory_path() / "telvari-jtag-unused"};
    jtag->SetSettings(&saved);
    jtag->SaveSettings();
    std::vector<std::string> keys;
    for (const TSetting& setting : saved.Entries()) keys.push_back(setting.Ident);
    // The order is part of the check, so a key that is moved, added or dropped fails it. EXTFUSE
    // is saved although the selected ATmega16 has no such fuse.
    EXPECT_EQ(keys, (std::vector<std::string>{"BASEPORT", "SCKSLOWDOWN", "FLASHTIME", "EEPROMTIME", "PARTIALWRITE",
                                              "RESETDELAY", "USBLATENCY", "DIAGNOSTICS", "SERIALNUMBER", "SERIALLOC",
                                              "SERIALMODE", "SERIALSIZE", "LOWFUSE", "HIGHFUSE", "EXTFUSE",
                                              "LOCKBYTE", "POWERSETTING"}));
    EXPECT_EQ(saved.GetInt("MORVEX JTAG", "HIGHFUSE", 0), 0x89);
}

TEST_F(JtagLinkTest, SetupShowsTheFixedSpeedAndReopensOnOk) {
    Open("ATmega128");
    // A latency of 0 is raised to 1 before the dialog shows it. The text "x3" is then refused, so
    // 1 is what remains. The slowdown of 3 ends at 0 because the speed is fixed for this kind.
    ProgrammerGlobals().UsbLatency = 0;
    ProgrammerGlobals().SckSlowdown = 3;
    TIspSetupValues shown;
    host.ExpectIspSetup([&shown](TIspSetupValues& values) {
        shown = values;
        values.FlashTime = 12;
        values.PowerIndex = 1;
        values.UsbLatencyText = "x3";
        values.PortIndex = 0;
        return true;
    });
    host.ExpectMessage(TMessageIcon::Error, "USB latency must be a number. Value not changed");
    TakeWrites();
    jtag->SetupDialog();
    EXPECT_FALSE(shown.SpeedListEnabled);
    EXPECT_EQ(shown.SpeedAdvice, "JTAG speed is fixed and not altered by target clock");
    EXPECT_TRUE(shown.PartialWrite);
    EXPECT_TRUE(shown.AutoSpeed);
    EXPECT_EQ(shown.UsbLatencyText, "1");
    EXPECT_EQ(jtag->FlashTimeOverride, 12);
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 0);
    EXPECT_EQ(ProgrammerGlobals().UsbLatency, 1);
    EXPECT_EQ(settings.GetInt("MORVEX JTAG", "POWERSETTING", 0), 1);
    EXPECT_EQ(Count(TakeWrites(), Bytes{'+', '#'}), 1u) << "reopened";
    EXPECT_TRUE(jtag->IsOpen);

    // On Cancel the empty record shows that the programmer was not sent a single byte, so the link
    // was not reopened.
    host.ExpectIspSetup([](TIspSetupValues&) { return false; });
    EXPECT_THROW(jtag->SetupDialog(), EAbort);
    EXPECT_TRUE(TakeWrites().empty());
}

TEST_F(JtagLinkTest, CloseReleasesTheBridgeAndSavesTheSettings) {
    Open("ATmega128");
    jtag->CloseProgrammer();
    EXPECT_FALSE(jtag->IsOpen);
    EXPECT_FALSE(Bus().Device(0).Open);
    EXPECT_EQ(settings.GetInt("MORVEX JTAG", "USBLATENCY", 0), 2);
}

TEST_F(JtagLinkTest, TheSimulatedBusAnswersEachKindThatOpensIt) {
    setenv("TELVARI_BRIDGE", "sim", 1);
    setenv("TELVARI_SIM_DEVICE", "ATmega1281", 1);
    const bool installed = sim::InstallBridgeFromEnvironment(SetBridgeBackend);
    // The variables are needed only while the bridge is installed. They are removed before the
    // assertion, so a failure there does not leave them set for later tests.
    unsetenv("TELVARI_BRIDGE");
    unsetenv("TELVARI_SIM_DEVICE");
    ASSERT_TRUE(installed);
    const TDevice& device = DeviceNamed("ATmega1281");

    jtag->SetDevice(device);
    ASSERT_TRUE(jtag->OpenProgrammer());
    std::string sig;
    jtag->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9704");
    THexList image = Image(131072);
    image.SetValue(0x1234, 0x56);
    jtag->ProgramFlash(image);
    // The link has to be closed before the other kind opens the same programmer, since a device
    // that is already open is refused as busy.
    jtag->CloseProgrammer();

    programmer->SetDevice(device);
    ASSERT_TRUE(programmer->OpenProgrammer());
    programmer->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9704");
    programmer->CloseProgrammer();

    ASSERT_TRUE(jtag->OpenProgrammer()) << "and JTAG again on the same programmer";
    // The data is read into a separate image, so the 0x56 at 0x1234 has to come from the target,
    // where it outlasted the close and the other kind's session.
    THexList read = Image(131072);
    jtag->ReadFlash(read);
    EXPECT_EQ(read.GetValue(0x1234), 0x56) << "the JTAG target kept what was written to it";
}

}  // namespace
}  // namespace telvari::test
