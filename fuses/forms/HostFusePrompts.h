#pragma once

#include "fuses/FusePrompts.h"

namespace telvari {

class TProgrammerHost;

// The fuse editors' messages through the window's host: its "Fuse Warnings" option
// and its warning boxes.
class THostFusePrompts : public TFusePrompts {
public:
    explicit THostFusePrompts(TProgrammerHost& host) : host_(host) {}

    bool FuseWarnings() override;
    bool ConfirmWarning(const std::string& text) override;
    bool ConfirmLeavingUpdi(const std::string& text) override;
    void ShowWarning(const std::string& text) override;

private:
    TProgrammerHost& host_;
};

}  // namespace telvari
