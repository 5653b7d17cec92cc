#include <cstdio>

#include "app/ProjectFile.h"
#include "ui/commands/ProjectContent.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

std::string HexNumber(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

bool TMainWindow::ProjectModified() {
    return !ProjectFileName.empty() && savedProject_ &&
           ProjectContent(ProjectFileStore(*this, ProjectFileName)) != *savedProject_;
}

void TMainWindow::TakeProjectAsSaved() { savedProject_ = ProjectContent(ProjectFileStore(*this, ProjectFileName)); }

bool TMainWindow::LeaveProject() {
    if (!ProjectModified()) {
        CloseProject();
        return true;
    }
    const std::optional<std::uint32_t> given = SerialNum ? SerialNum->LastGiven() : std::nullopt;
    std::string question = "Do you want to save Project " + ProjectFileName + "?";
    if (given)
        question += "\r\n\r\nBoards were given serial numbers up to " + HexNumber(*given) +
                    "; the project will not give them again, also when it is not saved.";
    switch (prompter_.AskYesNoCancel(TMessageIcon::Information, QString::fromStdString(question))) {
        case TAnswer::Cancel: return false;
        case TAnswer::Yes:
            SaveProjectSettings();
            // A save dialog cancelled, or a save that failed and said so, saved nothing.
            if (ProjectModified()) return false;
            break;
        case TAnswer::No:
            if (given) {
                try {
                    KeepProjectSerialCount(ProjectFileName, *given);
                } catch (const Exception& e) {
                    // The file is no project any more, or cannot be written: the
                    // project stays open, so that its count is not lost.
                    FailOp(std::string("Serial numbers not kept - ") + e.what());
                    return false;
                }
            }
            break;
    }
    CloseProject();
    return true;
}

void TMainWindow::CloseProject() {
    ProjectFileName.clear();
    savedProject_.reset();
    if (SerialNum) SerialNum->ForgetGiven();
    SetCaptionInfo(CaptionInfo);
}

}  // namespace telvari
