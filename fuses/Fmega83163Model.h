#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fuses/ClockBodControls.h"
#include "fuses/LockModes.h"

namespace telvari {

struct TFmega83163Controls : TClockBodControls {
    TFamilyCheck JTAGEN;
    TFamilyCheck EESAVE;
    TFamilyCheck OCDEN{false, true, false};
    TFamilyChoice ResetVector{true, true, {"Application ($0000)   ", "Boot Block"}, 0};
    TFamilyChoice BootSize{true, true,
                           {"128 Words - 2 Pages", "256 Words - 4 Pages", "512 Words - 8 Pages", "1024 Words - 16 Pages"},
                           0};
    TFamilyChoice BootBLockB0{true, true,
                              {"Mode 1 - No Restrictions", "Mode 2 - No Boot Section SPM writes to App",
                               "Mode 3 - Mode 2 + Mode 4", "Mode 4 - No Boot Section LPM to App"},
                              0};
    TFamilyChoice BootBlockB1{true, true,
                              {"Mode 1 - No Restrictions", "Mode 2 - No App SPM writes to Boot Loader.",
                               "Mode 3 - Mode 2 + Mode 4", "Mode 4 - No App LPM to Boot Loader."},
                              0};
};

// The editor of the ATmega161, ATmega163 and ATmega323 without its window: the
// low and high fuse bytes and the boot-lock modes; the lock mode itself stays
// with the classic editor's selector.
class TFmega83163Model {
public:
    TFmega83163Model();

    void SetLowFuse(const std::string& fuseTemplate, const std::string& bits);
    void SetHighFuse(const std::string& fuseTemplate, const std::string& bits);
    std::string GetLowFuse() const;
    std::string GetHighFuse() const;
    // The boot-lock lists from a lock byte read through the given template.
    void DecodeBootLocks(const std::string& lockTemplate, const std::string& bits);
    std::uint8_t GetLockByte(const std::string& lockTemplate, std::optional<TLockMode> mode) const;

    void SetBootSizeTexts(const std::string& text);
    void SetClockSourceTexts(const std::string& text);
    std::string ClockSourceBits(int item);

    const std::string& LowTemplate() const { return lowTemplate_; }
    const std::string& HighTemplate() const { return highTemplate_; }
    TFmega83163Controls& Controls() { return controls_; }
    const TFmega83163Controls& Controls() const { return controls_; }

private:
    std::string Encode(const std::string& fuseTemplate) const;

    std::string lowTemplate_;
    std::string highTemplate_;
    TFmega83163Controls controls_;
};

}  // namespace telvari
