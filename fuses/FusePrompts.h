#pragma once

#include <string>

namespace telvari {

// Asked before an editor writes RSTDISBL programmed.
inline constexpr const char* RstdisblQuestion =
    "Are you sure you want to program the RSTDISABLE FUSE?\r\n\r\nIf you continue you will not be able to program "
    "the device again in serial \r\nprogramming mode without 12V module.";

// The messages a fuse editor shows; the window answers them with its boxes and
// tests with scripted answers.
class TFusePrompts {
public:
    virtual ~TFusePrompts() = default;
    // The View option "Fuse Warnings".
    virtual bool FuseWarnings() = 0;
    // A warning box with Yes and No; true for Yes.
    virtual bool ConfirmWarning(const std::string& text) = 0;
    // The same box for a setting that takes UPDI off its pin: its default button
    // is No, so that Enter pressed out of habit keeps the way into the device.
    virtual bool ConfirmLeavingUpdi(const std::string& text) = 0;
    // A warning box with OK.
    virtual void ShowWarning(const std::string& text) = 0;
};

// Whether a bit that the question warns of is written programmed: always while
// the warnings are off (or nothing can ask), else as the operator answers.
inline bool ConfirmProgramming(TFusePrompts* prompts, const std::string& question) {
    return prompts == nullptr || !prompts->FuseWarnings() || prompts->ConfirmWarning(question);
}

}  // namespace telvari
