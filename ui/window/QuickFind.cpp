#include <QComboBox>

#include "core/Device.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"
#include "ui/window/QuickSearchForm.h"

namespace telvari {

void TMainWindow::QuickfindExecute() {
    StartOp("Quick Find: Choosing Device", "");
    TQuickSearchForm form(Project ? Project->Device : nullptr, this);
    if (prompter_.ExecDialog(form) == QDialog::Accepted) {
        const TDevice* chosen = form.ChosenDevice();
        if (!chosen)
            prompter_.ShowMessage(TMessageIcon::Error, "No Device Selected");
        else if (!ChangeToDevice(chosen->Name, form.JtagMode()))
            return;
    }
    EndOp("Device Selected : " + (Project && Project->Device ? Project->Device->Name : std::string()), "");
}

}  // namespace telvari
