#include <QComboBox>

#include "core/Device.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"
#include "ui/window/QuickSearchForm.h"

namespace telvari {

void TMainWindow::QuickfindExecute() {
    StartOp("Quick Find: Choosing Device", "");
    TQuickSearchForm form(this);
    if (prompter_.ExecDialog(form) == QDialog::Accepted) {
        const TDevice* chosen = form.ChosenDevice();
        if (!chosen) {
            prompter_.ShowMessage(TMessageIcon::Error, "No Device Selected");
        } else {
            // "JTAG Mode" asks for that kind; otherwise a device the current kind
            // programs keeps it, so that the device and kind in use change nothing.
            const std::string kind = form.JtagMode() ? "MORVEX JTAG" : KindToChangeTo(chosen->Name, false);
            const bool inUse = Programmer && Project && Project->Device && Project->Device->Name == chosen->Name &&
                               Programmer->HardwareName == kind;
            const std::uint32_t failed = FailedOps();
            // No kind for the device, or a save of the open project that failed, has
            // ended the operation red; an open project kept by Cancel ends it as usual.
            if (!inUse && !ChangeToDevice(chosen->Name, kind) && FailedOps() != failed) return;
        }
    }
    EndOp("Device Selected : " + (Project && Project->Device ? Project->Device->Name : std::string()), "");
}

}  // namespace telvari
