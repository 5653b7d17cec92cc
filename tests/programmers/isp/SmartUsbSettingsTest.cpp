/*
 * Checks how the USB programmer saves its options, reads them back and lets the setup dialog
 * change them. These options are spread over the programmer object, the shared globals and the
 * host, so a snapshot type gathers them from there, writes them back and compares them in one
 * step. The settings tests put known values in place, run a save or load and inspect the result.
 * The dialog tests start with an open link in programming mode, script the dialog's answer, and
 * then look at the state, the stored keys and the bytes sent.
 */
#include "programmers/isp/SmartUsbFixture.h"

#include <filesystem>

namespace telvari::test {
namespace {

// A device with a low fuse and lock bits but neither a high nor an extended fuse.
TDevice LowFuseOnlyDevice(bool withLowFuse) {
    std::optional<TFuseOptions> low;
    // The last string is the default value in binary: "01100010" is 0x62, which a load from an
    // empty store has to put in LastLowFuse. The lock bits' "11111100" comes back as 0xFC in the
    // same way.
    if (withLowFuse) low = TFuseOptions("76543210", "76543210", "ACA0XX??", "5000XXXX", "01100010");
    return TDevice("TestChip", ModeIsp | ModeTpi, 1, 32768, 1024,
                   {TDeviceOptions(ModeIsp | ModeTpi, {}, low,
                                   TLockBits("11111100", "11111100", "ACE0XX??", "5800XXXX", "11111100"),
                                   std::nullopt, std::nullopt, TTimings(9, 4, 8))});
}

// Everything the USB kinds keep in their settings section and read back.
struct TKept {
    // The order of the fields matters. Of and the tests fill this aggregate by position, so a
    // field added in the middle shifts the values behind it, and the compiler may not notice.
    std::uint16_t PortIndex;
    std::uint8_t SckSlowdown, FlashTime, EepromTime;
    bool PartialWrite;
    std::uint16_t ResetDelay;
    std::int32_t UsbLatency, PlugAndProgDelay;
    std::uint8_t PowerSetting;
    bool AutoSpeed, Diagnostics, FuseWarnings;
    std::uint32_t SerialNumber, SerialLocation;
    int SerialMode, SerialSize;
    std::uint8_t LowFuse, HighFuse, ExtFuse, LockByte;

    bool operator==(const TKept&) const = default;

    static TKept Of(const TSmartUSB& p, TScriptedHost& host) {
        const TProgrammerGlobals& g = ProgrammerGlobals();
        return {p.PortIndex, g.SckSlowdown, p.FlashTimeOverride, p.EepromTimeOverride, g.PartialWrite, g.ResetDelay,
                g.UsbLatency, g.PlugAndProgDelay, g.PowerSetting, p.SpeedSearchPending,
                host.Options[TViewOption::HardwareDiagnostics], host.Options[TViewOption::FuseWarnings],
                host.Serial.CurrentSerial, host.Serial.SerialLocation, host.Serial.Mode, host.Serial.Size,
                p.LastLowFuse, p.LastHighFuse, p.LastExtFuse, p.LastLockByte};
    }
    void ApplyTo(TSmartUSB& p, TScriptedHost& host) const {
        TProgrammerGlobals& g = ProgrammerGlobals();
        p.PortIndex = PortIndex;
        g.SckSlowdown = SckSlowdown;
        p.FlashTimeOverride = FlashTime;
        p.EepromTimeOverride = EepromTime;
        g.PartialWrite = PartialWrite;
        g.ResetDelay = ResetDelay;
        g.UsbLatency = UsbLatency;
        g.PlugAndProgDelay = PlugAndProgDelay;
        g.PowerSetting = PowerSetting;
        p.SpeedSearchPending = AutoSpeed;
        host.Options[TViewOption::HardwareDiagnostics] = Diagnostics;
        host.Options[TViewOption::FuseWarnings] = FuseWarnings;
        host.Serial = {SerialNumber, SerialLocation, SerialMode, SerialSize};
        p.LastLowFuse = LowFuse;
        p.LastHighFuse = HighFuse;
        p.LastExtFuse = ExtFuse;
        p.LastLockByte = LockByte;
    }
};

// GoogleTest finds this overload through its argument type and calls it when a comparison of
// snapshots fails. The byte fields are widened to int because a uint8_t would be streamed as a
// character. The fuse and lock bytes come last since std::hex stays in force for the integers
// after it.
void PrintTo(const TKept& k, std::ostream* os) {
    *os << k.PortIndex << " " << int{k.SckSlowdown} << " " << int{k.FlashTime} << "/" << int{k.EepromTime} << " "
        << k.PartialWrite << " " << k.ResetDelay << " " << k.UsbLatency << " " << k.PlugAndProgDelay << " "
        << int{k.PowerSetting} << " " << k.AutoSpeed << k.Diagnostics << k.FuseWarnings << " " << k.SerialNumber
        << "@" << k.SerialLocation << " " << k.SerialMode << k.SerialSize << std::hex << " " << int{k.LowFuse} << " "
        << int{k.HighFuse} << " " << int{k.ExtFuse} << " " << int{k.LockByte};
}

TEST_F(SmartUsbTest, EmptyStoreGivesTheDefaults) {
    const TDevice device = LowFuseOnlyDevice(true);
    programmer->SetDevice(device);
    // Keys of fuses the device does not have are not read.
    settings.SetValue("MORVEX ISP", "HIGHFUSE", 0x12, 1);
    settings.SetValue("MORVEX ISP", "EXTFUSE", 0x34, 1);
    // Every value differs from its counterpart in defaults below, so a field that LoadSettings
    // leaves alone fails the comparison.
    const TKept before{9, 4, 1, 2, false, 3, 7, 8, 1, true, true, true, 7, 8, 1, 2, 0x11, 0x22, 0x33, 0x44};
    before.ApplyTo(*programmer, host);
    programmer->Pulse12V = true;
    programmer->LoadSettings();
    // High and extended fuse end at 0xFF, neither the stored 0x12 and 0x34 nor the earlier 0x22
    // and 0x33, because the device has no such fuses.
    const TKept defaults{0, 0, 255, 255, true, 50, 5, 250, 0, false, false, false, 0, 0, 0, 0, 0x62, 0xFF, 0xFF, 0xFC};
    EXPECT_EQ(TKept::Of(*programmer, host), defaults);
    EXPECT_FALSE(programmer->Pulse12V);

    // Without a low fuse the last value stays.
    const TDevice noLow = LowFuseOnlyDevice(false);
    programmer->SetDevice(noLow);
    programmer->LastLowFuse = 0x5A;
    programmer->LoadSettings();
    EXPECT_EQ(programmer->LastLowFuse, 0x5A);
}

TEST_F(SmartUsbTest, SettingsSurviveTheSettingsFile) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "telvari-smartusb-settings";
    std::filesystem::remove_all(root);
    TISPSettings store(root);
    programmer->SetSettings(&store);
    const TKept kept{3, 6, 12, 255, false, 700, 16, 1500, 2, true, true, true, 123456, 0x1F00, 2, 1,
                     0xE2, 0xD9, 0xFD, 0xFC};
    kept.ApplyTo(*programmer, host);
    host.Options[TViewOption::PopUpWarnings] = true;
    programmer->SaveSettings();
    store.Save("Software\\Vorla\\TELVARI\\GLOBAL", false, 1);
    EXPECT_EQ(store.GetString("MORVEX ISP", "AUTOSPEED", ""), "True");
    EXPECT_EQ(store.GetString("MORVEX ISP", "PARTIALWRITE", ""), "False");
    EXPECT_EQ(store.GetString("MORVEX ISP", "POPUPWARNING", ""), "True");
    EXPECT_EQ(store.GetString("MORVEX ISP", "SIGCHECK", ""), "True");
    EXPECT_EQ(store.GetString("MORVEX ISP", "PULSE12V", "absent"), "absent");

    // The globals are shared between programmer objects. Without this reset the second programmer
    // would find the saved values already in place, and the comparison could pass without a load.
    // The fresh host does the same for the options and the serial settings.
    ResetProgrammerGlobals();
    TScriptedHost otherHost;
    TISPSettings loaded(root);
    loaded.Load("Software\\Vorla\\TELVARI\\GLOBAL", false, 1);
    std::unique_ptr<TSmartUSB> other = MakeProgrammer();
    other->SetHost(&otherHost);
    other->SetSettings(&loaded);
    other->LoadSettings();
    EXPECT_EQ(TKept::Of(*other, otherHost), kept);
    // The pop-up option belongs to the window's own settings.
    EXPECT_FALSE(otherHost.Options[TViewOption::PopUpWarnings]);
    std::filesystem::remove_all(root);
}

TEST_F(SmartUsbTest, KindsDerivedFromTheUsbDriverKeepTheirOwnKeys) {
    RegisterHardware("MORVEX UPDI", ModeUpdi, [] { return std::make_unique<TSmartUSB>(); }, true);
    RegisterHardware("MORVEX TPI", ModeTpi, [] { return std::make_unique<TSmartUSB>(); }, true);
    const TDevice device = LowFuseOnlyDevice(true);
    // fuseKeys and keys12V say which keys the kind uses, pulse and need are the flags to save, and
    // label is the text a load leaves on the host. A set pulse gives "12V On", need alone gives
    // "12V Off", neither gives two blanks, and a kind without these keys leaves the label empty.
    const struct {
        std::string kind;
        bool fuseKeys;
        bool keys12V;
        bool pulse, need;
        std::string label;
    } cases[] = {
        {"MORVEX UPDI", false, true, true, false, "12V On"},
        {"MORVEX TPI", true, true, false, true, "12V Off"},
        {"MORVEX TPI", true, true, false, false, "  "},
        {"MORVEX ISP", true, false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + c.label);
        TISPSettings store(std::filesystem::temp_directory_path() / "telvari-smartusb-unused");
        programmer->SetHardwareName(c.kind);
        programmer->SetSettings(&store);
        programmer->SetDevice(device);
        programmer->Pulse12V = c.pulse;
        programmer->Need12V = c.need;
        programmer->LastLowFuse = 0x11;
        programmer->SaveSettings();
        EXPECT_EQ(store.GetString(c.kind, "LOWFUSE", "") == "17", c.fuseKeys);
        // A false flag is written as well: the second TPI case has both flags false and still
        // expects text under both keys.
        EXPECT_EQ(!store.GetString(c.kind, "PULSE12V", "").empty(), c.keys12V);
        EXPECT_EQ(!store.GetString(c.kind, "NEED12V", "").empty(), c.keys12V);

        // The values are changed after the save, so a right value afterwards must come from the
        // load. For the ISP kind the pulse flag becomes true here and still has to end false,
        // because a kind without the key clears it.
        programmer->Pulse12V = !c.pulse;
        programmer->Need12V = !c.need;
        programmer->LastLowFuse = 0x22;
        host.Label12V.clear();
        programmer->LoadSettings();
        EXPECT_EQ(programmer->LastLowFuse, c.fuseKeys ? 0x11 : 0x22);
        EXPECT_EQ(programmer->Pulse12V, c.keys12V && c.pulse);
        EXPECT_EQ(host.Label12V, c.label);
    }
}

class SmartUsbSetupTest : public SmartUsbTest {
public:
    // Leaves the programmer open and in programming mode, which the tests need to tell whether the
    // dialog ended that mode. The record of sent bytes is emptied last, so what it holds later was
    // sent after the setup.
    void SetUp() override {
        SmartUsbTest::SetUp();
        id = AddProgrammer("QT1");
        ASSERT_TRUE(programmer->OpenProgrammer());
        std::string sig;
        programmer->ConnectTargetEx(true, sig);
        Tap().Sent.clear();
    }
    std::size_t id = 0;
};

// The callback plays the dialog, and returning false means Cancel. SetupDialog then throws EAbort,
// and the edited speed index 7 reaches neither the globals nor the store.
TEST_F(SmartUsbSetupTest, CancelChangesNothing) {
    host.ExpectIspSetup([](TIspSetupValues& values) {
        values.SpeedIndex = 7;
        return false;
    });
    EXPECT_THROW(programmer->SetupDialog(), EAbort);
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 0);
    EXPECT_TRUE(programmer->InProgMode);
    EXPECT_EQ(settings.GetString("MORVEX ISP", "SCKSLOWDOWN", "absent"), "absent");
}

TEST_F(SmartUsbSetupTest, DialogShowsTheCurrentValues) {
    ProgrammerGlobals().PlugAndProgDelay = 400;
    programmer->FlashTimeOverride = 0;
    TIspSetupValues shown;
    host.ExpectIspSetup([&shown](TIspSetupValues& values) {
        shown = values;
        return true;
    });
    programmer->SetupDialog();
    EXPECT_EQ(shown.LinkType, LinkUsbIsp);
    EXPECT_EQ(shown.SpeedAdvice, "You should change this if verify errors occur on slow targets or with low voltages.");
    EXPECT_TRUE(shown.SpeedListEnabled);
    EXPECT_EQ(shown.DeviceFlashDelay, DeviceNamed("ATmega328").FlashDelay);
    EXPECT_EQ(shown.FlashTime, 0);
    EXPECT_EQ(shown.UsbLatencyText, "5");
    EXPECT_EQ(shown.PlugAndProgDelay, 400);
    EXPECT_FALSE(shown.AutoSpeed);
}

// A changed latency or power setting reopens the link, which also ends programming mode. Switching
// on auto speed ends the mode but keeps the link open. Other values, such as the flash time, are
// taken over with link and mode untouched.
TEST_F(SmartUsbSetupTest, ConfirmedValuesAreSavedAndTheLinkFollowsThem) {
    const struct {
        const char* name;
        std::string latencyText;
        bool latencyChanged;
        std::uint8_t power;
        bool autoSpeed;
        std::vector<std::string> errors;
        std::int32_t latencyAfter;
        bool reopened;
        bool inProgModeAfter;
    } cases[] = {
        {"latency changed", "9", true, 0, false, {}, 9, true, false},
        {"power changed", "5", false, 1, false, {}, 5, true, false},
        {"auto speed only", "5", false, 0, true, {}, 5, false, false},
        {"nothing that touches the link", "5", false, 0, false, {}, 5, false, true},
        {"latency not a number", "9x", true, 0, false, {"USB latency must be a number. Value not changed"}, 5, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgrammerGlobals().UsbLatency = 5;
        ProgrammerGlobals().PowerSetting = 0;
        ProgrammerGlobals().SckSlowdown = 0;
        std::string sig;
        programmer->ConnectTargetEx(true, sig);
        Tap().Sent.clear();
        host.ExpectIspSetup([&c](TIspSetupValues& values) {
            values.SpeedIndex = 2;
            values.EepromTime = 11;
            values.FlashTime = 12;
            values.ResetDelay = 99;
            values.PartialWrite = false;
            values.AutoSpeed = c.autoSpeed;
            values.PowerIndex = c.power;
            // The text "9x" is refused and the latency stays 5, yet LatencyChanged is still true,
            // so the link is reopened all the same.
            values.UsbLatencyText = c.latencyText;
            values.LatencyChanged = c.latencyChanged;
            values.PlugAndProgDelay = 900;
            return true;
        });
        for (const std::string& error : c.errors) host.ExpectMessage(TMessageIcon::Error, error);
        programmer->SetupDialog();
        const TProgrammerGlobals& globals = ProgrammerGlobals();
        EXPECT_EQ(globals.SckSlowdown, 2);
        EXPECT_EQ(programmer->EepromTimeOverride, 11);
        EXPECT_EQ(programmer->FlashTimeOverride, 12);
        EXPECT_EQ(globals.ResetDelay, 99);
        EXPECT_FALSE(globals.PartialWrite);
        EXPECT_EQ(programmer->SpeedSearchPending, c.autoSpeed);
        EXPECT_EQ(globals.PowerSetting, c.power);
        EXPECT_EQ(globals.UsbLatency, c.latencyAfter);
        EXPECT_EQ(globals.PlugAndProgDelay, 900);
        EXPECT_EQ(settings.GetString("MORVEX ISP", "USBLATENCY", ""), std::to_string(c.latencyAfter));
        EXPECT_EQ(settings.GetString("MORVEX ISP", "PLUGANDPROG", ""), "900");
        // The 'S' command goes out while a link is being opened, so finding it after the record
        // was cleared shows a reopen.
        const bool identified = std::find(Tap().Sent.begin(), Tap().Sent.end(), 'S') != Tap().Sent.end();
        EXPECT_EQ(identified, c.reopened);
        EXPECT_TRUE(programmer->IsOpen);
        // The order of the cases counts here. The first leaves the bridge at 9 and the power case
        // reopens it with 5, so the two cases that do not reopen still find 5.
        EXPECT_EQ(Bus().Device(id).Latency, c.latencyAfter);
        EXPECT_EQ(programmer->InProgMode, c.inProgModeAfter);
        EXPECT_TRUE(host.ScriptDone());
    }
}

}  // namespace
}  // namespace telvari::test
