#pragma once

#include <string>

#include "fuses/FamilyControls.h"

namespace telvari {

struct TFmega103Controls {
    TFamilyChoice Startup{true, true,
                          {"5 CK (SUT 00)", "512 WDT CYCLES (SUT 01)", "4K WDT CYCLES (SUT 10)", "16K WDT CYCLES (SUT 11)"},
                          -1};
    TFamilyChoice EESAVE{true, true, {"Unprogrammed", "Programmed"}, -1};
};

// The editor of the ATmega103 without its window: start-up time and EESAVE of
// the low fuse byte.
class TFmega103Model {
public:
    void SetLowFuse(const std::string& fuseTemplate, const std::string& bits);
    std::string GetLowFuse() const;

    const std::string& LowTemplate() const { return lowTemplate_; }
    TFmega103Controls& Controls() { return controls_; }
    const TFmega103Controls& Controls() const { return controls_; }

private:
    std::string lowTemplate_;
    TFmega103Controls controls_;
};

}  // namespace telvari
