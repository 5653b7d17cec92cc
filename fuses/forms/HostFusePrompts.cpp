#include "fuses/forms/HostFusePrompts.h"

#include "programmers/protocol/ProgrammerHost.h"

namespace telvari {

bool THostFusePrompts::FuseWarnings() { return host_.ViewOption(TViewOption::FuseWarnings); }

bool THostFusePrompts::ConfirmWarning(const std::string& text) {
    return host_.AskYesNo(TMessageIcon::Warning, text, TDefaultButton::Yes);
}

bool THostFusePrompts::ConfirmLeavingUpdi(const std::string& text) {
    return host_.AskYesNo(TMessageIcon::Warning, text, TDefaultButton::No);
}

void THostFusePrompts::ShowWarning(const std::string& text) { host_.ShowMessage(TMessageIcon::Warning, text); }

}  // namespace telvari
