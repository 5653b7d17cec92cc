#include <string>

#include "core/Exceptions.h"
#include "core/Settings.h"
#include "core/UpdiFuseValues.h"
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
    // A key that is missing or holds no byte gives the device's factory value: a
    // SYSCFG0 of 0 would turn the UPDI pin of many devices into a GPIO pin.
    TUpdiFuseValues factory;
    factory[UpdiLockFuse] = UpdiUnlocked;
    if (Device) factory = UpdiFactoryFuses(*Device);
    for (std::size_t i = 0; i < UpdiFuseCount; ++i)
        UpdiFuses[i] = Settings->GetByte(section, FuseKey(i)).value_or(factory[i]);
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
