#pragma once

#include <string>

namespace telvari {

// The messages a fuse editor shows; the window answers them with its boxes and
// tests with scripted answers.
class TFusePrompts {
public:
    virtual ~TFusePrompts() = default;
    // The View option "Fuse Warnings".
    virtual bool FuseWarnings() = 0;
    // A warning box with Yes and No; true for Yes.
    virtual bool ConfirmWarning(const std::string& text) = 0;
    // A warning box with OK.
    virtual void ShowWarning(const std::string& text) = 0;
};

}  // namespace telvari
