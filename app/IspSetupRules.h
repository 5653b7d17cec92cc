#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programmers/protocol/ProgrammerHost.h"

namespace telvari {

// What the ISP Configuration dialog shows and lets the operator change for the
// link it is opened on.
struct TIspSetupLayout {
    bool PortListVisible = true;
    bool AutoSpeedVisible = false;
    bool SpeedListEnabled = true;
    // The flash, EEPROM and reset-delay entries.
    bool TimingsEnabled = true;
};

// The speed list; its indexes are the speed values the ISP driver turns into
// its clock factor.
std::vector<std::string> IspSpeedTexts(std::int32_t linkType);

TIspSetupLayout IspSetupLayoutFor(const TIspSetupValues& values);

// An override of 0 means the device's own delay, and that is what the dialog shows.
std::uint8_t ShownDelay(std::uint8_t overrideTime, std::uint8_t deviceDelay);

// The values the "Defaults" button puts into the dialog; the rest stays as shown.
void ApplyIspDefaults(TIspSetupValues& values);

}  // namespace telvari
