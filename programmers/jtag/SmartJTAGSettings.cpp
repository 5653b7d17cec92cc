#include <optional>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/Settings.h"
#include "core/TextHelpers.h"
#include "programmers/jtag/SmartJTAG.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/UsbProgrammerSteps.h"

namespace telvari {

namespace {

// The global group, kept in the per-user settings file.
constexpr std::uint8_t GlobalGroup = 1;
constexpr int DefaultUsbLatency = 2;

// The factory default of a fuse or lock description; none without one.
std::optional<std::uint8_t> DefaultOf(const std::optional<TFuseOptions>& fuse) {
    if (!fuse) return std::nullopt;
    return BinStrToByte(fuse->Default);
}

}  // namespace

void TSmartJTAG::LoadSettings() {
    // Without a store the programmer keeps the values it has.
    if (!Settings) return;
    const TISPSettings& store = *Settings;
    const std::string& section = HardwareName;
    TProgrammerGlobals& globals = ProgrammerGlobals();
    const auto number = [&](const char* key, int def) { return store.GetInt(section, key, def); };

    PortIndex = static_cast<std::uint16_t>(number("BASEPORT", 0));
    globals.SckSlowdown = static_cast<std::uint8_t>(number("SCKSLOWDOWN", 0));
    FlashTimeOverride = static_cast<std::uint8_t>(number("FLASHTIME", 0));
    EepromTimeOverride = static_cast<std::uint8_t>(number("EEPROMTIME", 0));
    globals.PartialWrite = store.GetBool(section, "PARTIALWRITE", true);
    globals.ResetDelay = static_cast<std::uint16_t>(number("RESETDELAY", 50));
    globals.UsbLatency = UsableUsbLatency(number("USBLATENCY", DefaultUsbLatency));
    Host->SetViewOption(TViewOption::HardwareDiagnostics, store.GetBool(section, "DIAGNOSTICS", false));
    TSerialNumberValues serial;
    serial.CurrentSerial = store.GetCount(section, "SERIALNUMBER", 0);
    serial.SerialLocation = store.GetCount(section, "SERIALLOC", 0);
    serial.Mode = number("SERIALMODE", 0);
    serial.Size = number("SERIALSIZE", 0);
    Host->SetSerialNumberValues(serial);

    const TDeviceOptions* options = Device ? Device->OptionsForMode(GetHardwareId()) : nullptr;
    // A key that is missing or holds no byte gives the device's factory value.
    const auto fuse = [&](const char* key, std::optional<std::uint8_t> def, std::uint8_t without) {
        return def ? store.GetByte(section, key).value_or(*def) : without;
    };
    if (options) {
        LastLowFuse = fuse("LOWFUSE", DefaultOf(options->LowFuse), LastLowFuse);
        LastHighFuse = fuse("HIGHFUSE", DefaultOf(options->HighFuse), 0xFF);
        LastExtFuse = fuse("EXTFUSE", DefaultOf(options->ExtFuse), 0xFF);
        LastLockByte = fuse("LOCKBYTE", DefaultOf(options->LockBits), LastLockByte);
    }
    globals.PowerSetting = static_cast<std::uint8_t>(number("POWERSETTING", 0));
}

void TSmartJTAG::SaveSettings() {
    if (!Settings) return;
    try {
        TISPSettings& store = *Settings;
        const TProgrammerGlobals& globals = ProgrammerGlobals();
        const auto put = [&](const char* key, TSettingValue value) {
            store.SetValue(HardwareName, key, std::move(value), GlobalGroup);
        };
        put("BASEPORT", int{PortIndex});
        put("SCKSLOWDOWN", int{globals.SckSlowdown});
        put("FLASHTIME", int{FlashTimeOverride});
        put("EEPROMTIME", int{EepromTimeOverride});
        put("PARTIALWRITE", globals.PartialWrite);
        put("RESETDELAY", int{globals.ResetDelay});
        put("USBLATENCY", int{globals.UsbLatency});
        put("DIAGNOSTICS", Host->ViewOption(TViewOption::HardwareDiagnostics));
        const TSerialNumberValues serial = Host->SerialNumberValues();
        put("SERIALNUMBER", static_cast<int>(serial.CurrentSerial));
        put("SERIALLOC", static_cast<int>(serial.SerialLocation));
        put("SERIALMODE", serial.Mode);
        put("SERIALSIZE", serial.Size);
        put("LOWFUSE", int{LastLowFuse});
        put("HIGHFUSE", int{LastHighFuse});
        put("EXTFUSE", int{LastExtFuse});
        put("LOCKBYTE", int{LastLockByte});
        put("POWERSETTING", int{globals.PowerSetting});
    } catch (const std::exception&) {
        throw EISPException("Unable to save settings to registry", HardwareName, "");
    }
}

void TSmartJTAG::SetupDialog() {
    TProgrammerGlobals& globals = ProgrammerGlobals();
    if (globals.UsbLatency == 0) globals.UsbLatency = 1;
    TIspSetupValues values = IspSetupValuesOf(*this);
    values.SpeedAdvice = "JTAG speed is fixed and not altered by target clock";
    values.SpeedListEnabled = false;
    values.PartialWrite = true;
    values.AutoSpeed = true;
    if (!Host->ExecuteIspSetup(values)) throw EAbort();

    // The dialog has no port list on the USB links and hands back -1; the reopen
    // takes the programmer from the connection box.
    PortIndex = static_cast<std::uint16_t>(values.PortIndex);
    globals.SckSlowdown = 0;
    EepromTimeOverride = values.EepromTime;
    FlashTimeOverride = values.FlashTime;
    globals.ResetDelay = values.ResetDelay;
    globals.PlugAndProgDelay = values.PlugAndProgDelay;
    globals.PowerSetting = values.PowerIndex;
    TakeUsbLatency(*Host, values.UsbLatencyText);

    SaveSettings();
    CloseProgrammer();
    OpenProgrammer();
}

}  // namespace telvari
