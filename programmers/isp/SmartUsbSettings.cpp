#include <optional>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/Settings.h"
#include "core/TextHelpers.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/UsbProgrammerSteps.h"

namespace telvari {

namespace {

// The global group, kept in the per-user settings file.
constexpr std::uint8_t GlobalGroup = 1;

const TDeviceOptions* OptionsOf(const TDevice* device, std::uint16_t mask) {
    return device ? device->OptionsForMode(mask) : nullptr;
}

template <typename TFuse>
std::optional<std::uint8_t> FuseDefault(const std::optional<TFuse>& fuse) {
    if (!fuse) return std::nullopt;
    return BinStrToByte(fuse->Default);
}

}  // namespace

void TSmartUSB::LoadSettings() {
    // Without a store the programmer keeps the values it has.
    if (!Settings) return;
    const TISPSettings& store = *Settings;
    const std::string& section = HardwareName;
    TProgrammerGlobals& globals = ProgrammerGlobals();

    PortIndex = static_cast<std::uint16_t>(store.GetInt(section, "BASEPORT", 0));
    globals.SckSlowdown = static_cast<std::uint8_t>(store.GetInt(section, "SCKSLOWDOWN", 0));
    FlashTimeOverride = static_cast<std::uint8_t>(store.GetInt(section, "FLASHTIME", -1));
    EepromTimeOverride = static_cast<std::uint8_t>(store.GetInt(section, "EEPROMTIME", -1));
    globals.PartialWrite = store.GetBool(section, "PARTIALWRITE", true);
    globals.ResetDelay = static_cast<std::uint16_t>(store.GetInt(section, "RESETDELAY", 50));
    globals.UsbLatency = UsableUsbLatency(store.GetInt(section, "USBLATENCY", 5));
    globals.PlugAndProgDelay = store.GetInt(section, "PLUGANDPROG", 250);
    globals.PowerSetting = static_cast<std::uint8_t>(store.GetInt(section, "POWERSETTING", 0));
    SpeedSearchPending = store.GetBool(section, "AUTOSPEED", false);
    Host->SetViewOption(TViewOption::HardwareDiagnostics, store.GetBool(section, "DIAGNOSTICS", false));
    Host->SetViewOption(TViewOption::FuseWarnings, store.GetBool(section, "FUSEWARNING", false));
    TSerialNumberValues serial;
    serial.CurrentSerial = store.GetCount(section, "SERIALNUMBER", 0);
    serial.SerialLocation = store.GetCount(section, "SERIALLOC", 0);
    serial.Mode = store.GetInt(section, "SERIALMODE", 0);
    serial.Size = store.GetInt(section, "SERIALSIZE", 0);
    Host->SetSerialNumberValues(serial);

    if (HardwareName != "MORVEX UPDI") {
        const TDeviceOptions* options = OptionsOf(Device, GetHardwareId());
        // A key that is missing or holds no byte gives the device's factory value,
        // never a byte the operator did not choose.
        const auto fuse = [&](const char* key, std::optional<std::uint8_t> def) {
            return store.GetByte(section, key).value_or(def.value_or(0xFF));
        };
        if (options && options->LowFuse) LastLowFuse = fuse("LOWFUSE", FuseDefault(options->LowFuse));
        const auto high = options ? FuseDefault(options->HighFuse) : std::nullopt;
        LastHighFuse = high ? fuse("HIGHFUSE", high) : 0xFF;
        const auto ext = options ? FuseDefault(options->ExtFuse) : std::nullopt;
        LastExtFuse = ext ? fuse("EXTFUSE", ext) : 0xFF;
        LastLockByte = fuse("LOCKBYTE", options ? FuseDefault(options->LockBits) : std::nullopt);
    }
    if (HardwareName == "MORVEX UPDI" || HardwareName == "MORVEX TPI") {
        Pulse12V = store.GetBool(section, "PULSE12V", false);
        Need12V = store.GetBool(section, "NEED12V", false);
        Host->Show12VState(Pulse12V ? "12V On" : Need12V ? "12V Off" : "  ");
    } else {
        Pulse12V = false;
    }
}

void TSmartUSB::SaveSettings() {
    if (!Settings) return;
    try {
        TISPSettings& store = *Settings;
        const std::string& section = HardwareName;
        const TProgrammerGlobals& globals = ProgrammerGlobals();
        const auto put = [&](const char* key, TSettingValue value) {
            store.SetValue(section, key, std::move(value), GlobalGroup);
        };
        put("BASEPORT", int{PortIndex});
        put("SCKSLOWDOWN", int{globals.SckSlowdown});
        put("FLASHTIME", int{FlashTimeOverride});
        put("EEPROMTIME", int{EepromTimeOverride});
        put("RESETDELAY", int{globals.ResetDelay});
        put("PARTIALWRITE", globals.PartialWrite);
        put("USBLATENCY", int{globals.UsbLatency});
        put("PLUGANDPROG", int{globals.PlugAndProgDelay});
        put("POWERSETTING", int{globals.PowerSetting});
        put("AUTOSPEED", SpeedSearchPending);
        put("DIAGNOSTICS", Host->ViewOption(TViewOption::HardwareDiagnostics));
        put("FUSEWARNING", Host->ViewOption(TViewOption::FuseWarnings));
        const TSerialNumberValues serial = Host->SerialNumberValues();
        put("SERIALNUMBER", static_cast<int>(serial.CurrentSerial));
        put("SERIALLOC", static_cast<int>(serial.SerialLocation));
        put("SERIALMODE", serial.Mode);
        put("SERIALSIZE", serial.Size);
        put("POPUPWARNING", Host->ViewOption(TViewOption::PopUpWarnings));
        put("SIGCHECK", Host->ViewOption(TViewOption::SignatureCheck));
        if (HardwareName != "MORVEX UPDI") {
            put("LOWFUSE", int{LastLowFuse});
            put("HIGHFUSE", int{LastHighFuse});
            put("EXTFUSE", int{LastExtFuse});
            put("LOCKBYTE", int{LastLockByte});
        }
        if (HardwareName == "MORVEX UPDI" || HardwareName == "MORVEX TPI") {
            put("PULSE12V", Pulse12V);
            put("NEED12V", Need12V);
        }
    } catch (const std::exception&) {
        throw EISPException("Unable to save settings to registry", HardwareName, "");
    }
}

void TSmartUSB::SetupDialog() {
    TProgrammerGlobals& globals = ProgrammerGlobals();
    TIspSetupValues values = IspSetupValuesOf(*this);
    values.SpeedAdvice = "You should change this if verify errors occur on slow targets or with low voltages.";
    values.SpeedListEnabled = true;
    const std::uint8_t powerBefore = globals.PowerSetting;
    if (!Host->ExecuteIspSetup(values)) throw EAbort();

    globals.SckSlowdown = values.SpeedIndex;
    EepromTimeOverride = values.EepromTime;
    FlashTimeOverride = values.FlashTime;
    globals.ResetDelay = values.ResetDelay;
    globals.PartialWrite = values.PartialWrite;
    SpeedSearchPending = values.AutoSpeed;
    globals.PowerSetting = values.PowerIndex;
    TakeUsbLatency(*Host, values.UsbLatencyText);
    globals.PlugAndProgDelay = values.PlugAndProgDelay;

    SaveSettings();
    if (values.LatencyChanged || globals.PowerSetting != powerBefore) {
        CloseProgrammer();
        OpenProgrammer();
    } else if (SpeedSearchPending) {
        LeaveProgMode();
    }
}

}  // namespace telvari
