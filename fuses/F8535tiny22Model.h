#pragma once

#include <string>

#include "fuses/FamilyControls.h"

namespace telvari {

struct TF8535tiny22Controls {
    TFamilyChoice RCEN{true, true, {"Use External Clock", "Use Internal RC"}, -1};
    TFamilyChoice FSTRT{true, true, {"Fast Start Disabled", "Fast Start Enabled"}, -1};
    TFamilyCheck SPIEN{true, true, true};
};

// The editor of the ATtiny22, AT90S2323, AT90S2343 and AT90S8535 without its
// window: the RCEN or FSTRT bit of the low fuse byte.
class TF8535tiny22Model {
public:
    void SetLowFuse(const std::string& fuseTemplate, const std::string& bits);
    std::string GetLowFuse() const;

    const std::string& LowTemplate() const { return lowTemplate_; }
    TF8535tiny22Controls& Controls() { return controls_; }
    const TF8535tiny22Controls& Controls() const { return controls_; }

private:
    std::string lowTemplate_;
    TF8535tiny22Controls controls_;
};

}  // namespace telvari
