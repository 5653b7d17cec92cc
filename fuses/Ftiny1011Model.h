#pragma once

#include <string>

#include "fuses/ClockBodControls.h"
#include "fuses/FusePrompts.h"

namespace telvari {

struct TFtiny1011Controls : TClockBodControls {
    TFamilyChoice ResetDisable{true, true, {"Pin 1 is Reset", "Pin 1 is IO"}, 0};
    TFamilyChoice StartUp{true, true, {"FSTRT Unprogrammed", "FSTRT Programmed"}, 0};
    TFamilyChoice INtCap{false, true, {"Intcap Disabled", "Intcap Enabled"}, -1};
};

// The editor of the ATtiny12 and ATtiny15 (and, without the reset and start-up
// choices, of the AT90S2333 and AT90S4433) without its window: the low fuse byte.
class TFtiny1011Model {
public:
    // The brown-out levels are the ATtiny12's when the device is named so.
    // Without prompts the fuse warnings count as switched off.
    TFtiny1011Model(const std::string& deviceName, bool withoutResetAndStartUp, TFusePrompts* prompts = nullptr);

    void SetLowFuse(const std::string& fuseTemplate, const std::string& bits);
    // Encoding asks before it programs RSTDISBL while the warnings are on; a No
    // leaves the bit unprogrammed and selects "Pin 1 is Reset" again.
    std::string GetLowFuse();
    void SetClockSourceTexts(const std::string& text);
    std::string ClockSourceBits(int item);

    const std::string& LowTemplate() const { return lowTemplate_; }
    TFtiny1011Controls& Controls() { return controls_; }
    const TFtiny1011Controls& Controls() const { return controls_; }

private:
    char ResetDisableBit();

    TFusePrompts* prompts_;
    std::string lowTemplate_;
    TFtiny1011Controls controls_;
};

}  // namespace telvari
