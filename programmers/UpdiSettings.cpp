#include <charconv>
#include <string>

#include "core/Exceptions.h"
#include "core/Settings.h"
#include "programmers/ProgrammerGlobals.h"
#include "programmers/ProgrammerHost.h"
#include "programmers/SmartUPDI.h"

namespace telvari {

namespace {

// The global group, kept in the per-user settings file.
constexpr std::uint8_t GlobalGroup = 1;
constexpr int DefaultUpdiClock = 1;

std::string FuseKey(std::size_t index) { return "FUSE" + std::to_string(index); }

}  // namespace

void TSmartUPDI::LoadSettings() {
    TSmartUSB::LoadSettings();
    if (!Settings) return;
    const std::string& section = HardwareName;
    UpdiClock = static_cast<std::uint8_t>(Settings->GetInt(section, "UPDICLOCK", DefaultUpdiClock));
    for (std::size_t i = 0; i < UpdiFuseCount; ++i)
        UpdiFuses[i] = static_cast<std::uint8_t>(Settings->GetInt(section, FuseKey(i), i == UpdiLockFuse ? UpdiUnlocked : 0));
}

void TSmartUPDI::SaveSettings() {
    TSmartUSB::SaveSettings();
    if (!Settings) return;
    try {
        Settings->SetValue(HardwareName, "UPDICLOCK", int{UpdiClock}, GlobalGroup);
        for (std::size_t i = 0; i < UpdiFuseCount; ++i)
            Settings->SetValue(HardwareName, FuseKey(i), int{UpdiFuses[i]}, GlobalGroup);
    } catch (const std::exception&) {
        throw EISPException("Unable to save settings to registry", HardwareName, "");
    }
}

void TSmartUPDI::SetupDialog() {
    TProgrammerGlobals& globals = ProgrammerGlobals();
    const bool pulseBefore = Pulse12V;
    TUpdiSetupValues values;
    values.HardwareName = HardwareName;
    values.Has12VGenerator = Has12VGenerator;
    values.ClockIndex = UpdiClock;
    values.PowerIndex = globals.PowerSetting;
    values.UsbLatencyText = std::to_string(globals.UsbLatency);
    values.Pulse12V = Pulse12V;
    if (!Host->ExecuteUpdiSetup(values)) throw EAbort();

    UpdiClock = values.ClockIndex;
    globals.PowerSetting = values.PowerIndex;
    Pulse12V = values.Pulse12V && values.Box12VEnabled;
    Need12V = values.Box12VEnabled && values.Box12VVisible;
    if (Pulse12V != pulseBefore) {
        LeaveProgMode();
        EnterProgMode();
    }
    const std::string& text = values.UsbLatencyText;
    int latency = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), latency);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        Host->ShowMessage(TMessageIcon::Error, "USB latency must be a number. Value not changed");
    else
        globals.UsbLatency = latency;
    SaveSettings();
    if (values.LatencyChanged || values.ClockChanged || values.PowerChanged) {
        CloseProgrammer();
        OpenProgrammer();
    }
}

}  // namespace telvari
