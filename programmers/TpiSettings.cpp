#include <charconv>
#include <string>

#include "core/Exceptions.h"
#include "core/Settings.h"
#include "programmers/ProgrammerGlobals.h"
#include "programmers/ProgrammerHost.h"
#include "programmers/SmartTPI.h"

namespace telvari {

namespace {

constexpr const char* ClockKey = "UPDICLOCK";
constexpr int DefaultClock = 1;
constexpr std::uint8_t GlobalGroup = 1;

}  // namespace

void TSmartTPI::LoadSettings() {
    TSmartUSB::LoadSettings();
    if (!Settings) return;
    UpdiClock = static_cast<std::uint8_t>(Settings->GetInt(HardwareName, ClockKey, DefaultClock));
}

void TSmartTPI::SaveSettings() {
    TSmartUSB::SaveSettings();
    if (!Settings) return;
    try {
        Settings->SetValue(HardwareName, ClockKey, int{UpdiClock}, GlobalGroup);
    } catch (const std::exception&) {
        throw EISPException("Unable to save settings to registry", HardwareName, "");
    }
}

void TSmartTPI::SetupDialog() {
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
    Need12V = values.Box12VEnabled;
    SaveSettings();
    LoadSettings();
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
    if (values.LatencyChanged || values.ClockChanged || values.PowerChanged) {
        CloseProgrammer();
        OpenProgrammer();
    }
}

}  // namespace telvari
