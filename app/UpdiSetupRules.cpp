#include "app/UpdiSetupRules.h"

#include "core/Device.h"

namespace telvari {

namespace {

// Feature elements of a device's options that decide the 12 V entry.
constexpr unsigned UpdiFuses = 27;
constexpr unsigned UpdiPinConfig = 39;
constexpr unsigned TpiDevice = 43;

}  // namespace

std::vector<std::string> UpdiClockTexts(const std::string& hardwareName) {
    if (hardwareName == "MORVEX UPDI") return {"Fastest 1MHz", "Default 500KHz", "Standard 200KHz", "Slow : 100KHz"};
    return {"Fastest 230400", "Default 115200", "Standard 57600", "Slow : 19200"};
}

TUpdi12VOption Updi12VOptionFor(const TDevice* device, std::uint16_t modeMask, bool has12VGenerator) {
    TUpdi12VOption option;
    if (!device) return option;
    const char* fittedLine = "12V generator fitted.";
    if (device->Name.find("ATtiny") != std::string::npos && device->HasFeature(modeMask, UpdiFuses)) {
        option.Caption = "Apply 12V Pulse on UPDI";
        option.Hint = "If UPDI assigned to GPIO or Reset, needs 12V pulse on UPDI pin to enter UPDI";
        fittedLine = "12V generator fitted. Also needs UPDI switch attached (UPDI-12V";
    } else if (device->HasFeature(modeMask, UpdiPinConfig)) {
        option.Caption = "Apply 12V Pulse on Reset";
        option.Hint = "If UPDI assigned to GPIO or Reset, needs 12V pulse on Reset to enter UPDI";
    } else if (device->HasFeature(modeMask, TpiDevice)) {
        option.ClockLabel = "TPI Clock Speed";
        option.Caption = "Apply 12V on Reset";
        option.Hint = "If Reset is assigned to GPIO, needs 12V on Reset to enter UPDI";
    } else {
        return option;
    }
    option.PanelVisible = true;
    option.BoxVisible = true;
    option.BoxEnabled = has12VGenerator;
    option.GeneratorLine = has12VGenerator ? fittedLine : "Needs 12V generator fitted. Order Code is 12V-GEN";
    return option;
}

}  // namespace telvari
