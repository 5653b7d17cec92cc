#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telvari {

struct TDevice;

// The clock list of the UPDI Setup dialog; the index means the same to the UPDI
// and the TPI programmer, only the captions follow the model.
std::vector<std::string> UpdiClockTexts(const std::string& hardwareName);

// The 12 V entry option the UPDI Setup dialog offers for a device.
struct TUpdi12VOption {
    std::string ClockLabel = "UPDI Clock Speed";
    std::string Caption;
    std::string Hint;
    std::string GeneratorLine;
    bool PanelVisible = false;
    bool BoxVisible = false;
    bool BoxEnabled = true;
};

// Chosen by the device's features for the programmer's mode mask; a device
// without a 12 V entry gets the hidden panel and the box left enabled.
TUpdi12VOption Updi12VOptionFor(const TDevice* device, std::uint16_t modeMask, bool has12VGenerator);

}  // namespace telvari
