#include "ui/commands/ChecksumCommands.h"

#include "ui/dialogs/ChecksumDialog.h"
#include "ui/hexview/HexWindow.h"
#include "ui/window/MainWindow.h"

namespace telvari {

TChecksumCommands::TChecksumCommands(TMainWindow& window)
    : QObject(&window), window_(window) {
    window.OnTriggered("ViewCheckSum", [this] { ViewCheckSumExecute(); });
    // Before the start-up has made the project the Flash view shows no image.
    window.SetEnabledRule("ViewCheckSum", [&window] { return window.Viewer(TMemory::Flash)->Data() != nullptr; });
}

void TChecksumCommands::ViewCheckSumExecute() {
    THexList* flash = window_.Viewer(TMemory::Flash)->Data();
    if (!flash) return;
    if (!box_) box_ = new TCheckSumBox(&window_);
    box_->Execute(window_.Prompter(), flash, window_.Viewer(TMemory::EEPROM)->Data());
}

}  // namespace telvari
