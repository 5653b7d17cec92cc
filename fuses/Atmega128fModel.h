#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fuses/Atmega128fControls.h"
#include "fuses/FusePrompts.h"

namespace telvari {

// The editor of most classic devices without its window: every letter of their
// fuse and lock templates decoded into its control and encoded back through the
// template last given to each Set operation. Bits that cannot be read show as
// not set.
class TAtmega128fModel {
public:
    // The TPI kind has no clock selection to offer. Without prompts the fuse
    // warnings count as switched off.
    TAtmega128fModel(bool tpiKind, TFusePrompts* prompts);

    void SetLowFuse(const std::string& fuseTemplate, const std::string& bits);
    void SetExtFuse(const std::string& fuseTemplate, const std::string& bits);
    void SetHighFuse(const std::string& fuseTemplate, const std::string& bits);
    void SetLockBits(const std::string& lockTemplate, const std::string& bits);
    // Encoding asks before it programs RSTDISBL or DWEN while the warnings are on;
    // a No leaves the bit unprogrammed and unchecks its option.
    std::string GetLowFuse();
    std::string GetExtFuse();
    std::string GetHighFuse();
    std::uint8_t GetLockByte() const;

    void SetBootSizeTexts(const std::string& text);
    void SetClockSourceTexts(const std::string& text);
    void SetBodLevelTexts(const std::string& text);
    void SetUlpFrequencyTexts(const std::string& text);

    // The operator checks or unchecks a general option.
    void GeneralOptionsClick(int item, bool checked);
    // The low fuse bits after the operator chose a clock-source line.
    std::string ClockSourceBits(int item);

    const std::string& LowTemplate() const { return lowTemplate_; }
    const std::string& ExtTemplate() const { return extTemplate_; }
    const std::string& HighTemplate() const { return highTemplate_; }
    const std::string& LockTemplate() const { return lockTemplate_; }
    // Puts the stored lock template back after a decode through a read layout.
    void RestoreLockTemplate(const std::string& lockTemplate) { lockTemplate_ = lockTemplate; }

    TAtmega128fControls& Controls() { return controls_; }
    const TAtmega128fControls& Controls() const { return controls_; }

private:
    void Decode(const std::string& fuseTemplate, const std::string& bits);
    std::string Encode(const std::string& fuseTemplate);
    std::optional<char> EncodeLetter(char letter);
    char EncodeOption(TFamilyCheckItem& item);

    bool tpiKind_;
    TFusePrompts* prompts_;
    std::string lowTemplate_;
    std::string extTemplate_;
    std::string highTemplate_;
    std::string lockTemplate_;
    TAtmega128fControls controls_;
};

}  // namespace telvari
