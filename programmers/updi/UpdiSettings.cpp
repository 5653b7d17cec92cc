#include <string>

#include "core/Exceptions.h"
#include "core/Settings.h"
#include "programmers/protocol/UpdiTpiSteps.h"
#include "programmers/protocol/UsbProgrammerSteps.h"
#include "programmers/updi/SmartUPDI.h"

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
    const bool pulseBefore = Pulse12V;
    const TUpdiSetupValues values = RunUpdiSetup(*this);
    Need12V = values.Box12VEnabled && values.Box12VVisible;
    if (Pulse12V != pulseBefore) {
        LeaveProgMode();
        EnterProgMode();
    }
    TakeUsbLatency(*Host, values.UsbLatencyText);
    SaveSettings();
    ReopenIfLinkChanged(*this, values);
}

}  // namespace telvari
