#include <string>

#include "core/Exceptions.h"
#include "core/Settings.h"
#include "programmers/protocol/UpdiTpiSteps.h"
#include "programmers/protocol/UsbProgrammerSteps.h"
#include "programmers/tpi/SmartTPI.h"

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
    const bool pulseBefore = Pulse12V;
    const TUpdiSetupValues values = RunUpdiSetup(*this);
    Need12V = values.Box12VEnabled;
    SaveSettings();
    LoadSettings();
    if (Pulse12V != pulseBefore) {
        LeaveProgMode();
        EnterProgMode();
    }
    TakeUsbLatency(*Host, values.UsbLatencyText);
    ReopenIfLinkChanged(*this, values);
}

}  // namespace telvari
