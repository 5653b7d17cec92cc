#include "ui/commands/ProjectCommands.h"

#include "app/ProjectFile.h"
#include "ui/commands/FileCommands.h"
#include "ui/commands/ProjectContent.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/FileNameText.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

const QString ProjectFilter = "Project File (*.prj)|*.prj";

// A memory whose file could not be saved: the project would lose that file's
// name, so it is not written. Carries the memory's own red status text.
class EMemoryNotSaved : public Exception {
public:
    using Exception::Exception;
};

}  // namespace

TProjectCommands::TProjectCommands(TMainWindow& window) : QObject(&window), window_(window) {
    window.OnTriggered("LoadWorkSpace", [this] { LoadWorkSpaceExecute(); });
    window.OnTriggered("SaveWorkspace", [this] { SaveWorkspaceExecute(); });
    window.SetEnabledRule("LoadWorkSpace", [&window] { return !window.Busy(); });
    window.SetEnabledRule("SaveWorkspace", [&window] { return !window.Busy() && window.Programmer; });
    // The command line has no command of its own to end the operation after a
    // successful load; like a start-up without a project it ends with the target found.
    window.LoadProject = [this](const std::string& fileName) {
        try {
            LoadProject(fileName);
        } catch (const std::exception&) {
            // Open under its name however its load ended: what loaded is what it holds.
            window_.TakeProjectAsSaved();
            throw;
        }
        window_.TakeProjectAsSaved();
        window_.ReportDetectedDevice(window_.Programmer->LastSignature, TReportHint::Startup);
    };
    window.SaveProjectSettings = [this] { SaveWorkspaceExecute(); };
}

void TProjectCommands::LoadWorkSpaceExecute() {
    TMainWindow& w = window_;
    int filterIndex = 1;
    const QString file = w.Prompter().OpenFileName("Loading Project", ProjectFilter, filterIndex, {});
    if (file.isEmpty()) return;
    const std::string path = FileNameBytes(file);
    // Whatever may refuse the load does so before the open project is left, which
    // then stays open as it was.
    TIniFile project;
    try {
        project = ReadProjectFile(path);
    } catch (const EProjectFileUnusable& e) {
        w.FailOp(e.what());
        return;
    }
    if (!ConfirmHardware(project)) {
        w.FailOp("Hardware mismatch, user cancelled");
        return;
    }
    if (!w.LeaveProject()) return;
    w.StartOp("Loading Workspace");
    try {
        LoadProject(path, project);
    } catch (const std::exception& e) {
        w.ProjectFileName = path;
        w.TakeProjectAsSaved();
        w.FailOp(e.what());
        return;
    }
    w.ShowTab(w.Tab(TMemory::Flash));
    w.TakeProjectAsSaved();
    w.EndOp("Workspace loaded successfully");
}

void TProjectCommands::SaveWorkspaceExecute() {
    TMainWindow& w = window_;
    int filterIndex = 1;
    const QString chosen = w.Prompter().SaveFileName("Saving Project", ProjectFilter, filterIndex,
                                                     FileNameText(w.ProjectFileName), "prj");
    if (chosen.isEmpty()) return;
    const std::string file = ChosenFileName(chosen, w.ProjectFileName);
    const std::string opened = w.ProjectFileName;
    w.StartOp("Saving Workspace");
    try {
        CheckProjectFileName(file);
    } catch (const EProjectFileUnusable& e) {
        w.FailOp(e.what());
        return;
    }
    try {
        SaveProject(file);
    } catch (const EMemoryNotSaved& e) {
        w.FailOp(std::string("Workspace not saved - ") + e.what());
        return;
    } catch (const EISPException& e) {
        w.FailOp(e.what(), "Possibly Read Only Project File");
        return;
    }
    w.SetCaptionInfo(w.CaptionInfo);
    if (w.SerialNum) {
        // Saved under another name, the file the project was opened from must not
        // give the numbers given since again either.
        const std::optional<std::uint32_t> given = w.SerialNum->LastGiven();
        w.SerialNum->ForgetGiven();
        if (given && !opened.empty() && opened != w.ProjectFileName) {
            try {
                KeepProjectSerialCount(opened, *given);
            } catch (const EProjectFileUnusable&) {
                // No project any more: nothing can give its numbers again.
            } catch (const EISPException& e) {
                w.FailOp(std::string("Serial numbers not kept - ") + e.what());
                return;
            }
        }
    }
    w.EndOp("Workspace Saved successfully");
}

void TProjectCommands::SaveProject(const std::string& fileName) {
    TMainWindow& w = window_;
    TMainWindow::THold hold(w);
    if (w.Programmer) w.Programmer->SaveSettings();
    SaveMemoryFiles();
    std::uint8_t projectGroup = 0;
    for (const TSetting& entry : w.Settings->Entries())
        if (entry.Section == "PROJECT") projectGroup = entry.Group;
    // Built apart and written whole, so that a save that fails leaves the open
    // project as it was: its name, its settings and the project remembered.
    TISPSettings saved = ProjectFileStore(w, fileName);
    saved.Save(fileName, true, 0);
    saved.SetSectionGroup("PROJECT", projectGroup);
    saved.SetValue("ENVIRONMENT", "LASTPROJECT", fileName, 1);
    *w.Settings = std::move(saved);
    w.ProjectFileName = fileName;
    w.TakeProjectAsSaved();
}

// A memory that came from no file is saved to one first, or the project would
// lose what it holds. With an ELF or combined hex file the memories came from it.
void TProjectCommands::SaveMemoryFiles() {
    TMainWindow& w = window_;
    for (const TProjectMemory& memory : ProjectMemories)
        if (MustSaveImageFirst(w, memory.Memory) && !w.FileCommands->Save(memory.Kind))
            throw EMemoryNotSaved(w.StatusText);
}

}  // namespace telvari
