#include "app/IspSetupRules.h"

#include "programmers/protocol/ProgrammerGlobals.h"

namespace telvari {

namespace {

// The one link whose clock cannot go below 30 kHz.
constexpr std::int32_t LinkWithoutSlowSpeeds = 1;

}  // namespace

std::vector<std::string> IspSpeedTexts(std::int32_t linkType) {
    std::vector<std::string> texts = {"0:Fastest  1.5MHz ", "1:Fast  1MHz ",        "2:Fast 500KHz",
                                      "3:Medium Fast 250KHz", "4:Medium 200KHz",     "5:Medium Slow 125KHz",
                                      "6:Slow 30KHz"};
    if (linkType != LinkWithoutSlowSpeeds) {
        texts.emplace_back("7;Very Slow 8KHz");
        texts.emplace_back("8:Slowest 4KHz");
    }
    return texts;
}

TIspSetupLayout IspSetupLayoutFor(const TIspSetupValues& values) {
    TIspSetupLayout layout;
    const bool usbIsp = values.LinkType == LinkUsbIsp;
    const bool usbJtag = values.LinkType == LinkUsbJtag;
    layout.PortListVisible = !usbIsp && !usbJtag;
    layout.AutoSpeedVisible = usbIsp;
    // A pending speed search chooses the speed itself.
    layout.SpeedListEnabled = values.SpeedListEnabled && !(usbIsp && values.AutoSpeed);
    layout.TimingsEnabled = !usbJtag;
    return layout;
}

std::uint8_t ShownDelay(std::uint8_t overrideTime, std::uint8_t deviceDelay) {
    return overrideTime == 0 ? deviceDelay : overrideTime;
}

void ApplyIspDefaults(TIspSetupValues& values) {
    values.SpeedIndex = 0;
    values.FlashTime = values.DeviceFlashDelay;
    values.EepromTime = values.DeviceEepromDelay;
    values.ResetDelay = 50;
    // Not the 5 the dialog's text names. Built from a character: assigning the
    // literal here trips a false overflow warning of GCC 12.
    values.UsbLatencyText = std::string(1, '2');
    values.LatencyChanged = true;
    values.PlugAndProgDelay = 250;
    values.PartialWrite = true;
    values.PowerIndex = 0;
}

}  // namespace telvari
