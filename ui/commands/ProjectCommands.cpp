#include "ui/commands/ProjectCommands.h"

#include "app/ProjectFile.h"
#include "core/TextHelpers.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "ui/commands/FileCommands.h"
#include "ui/commands/ProjectMemories.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/FileNameText.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

const QString ProjectFilter = "Project File (*.prj)|*.prj";

struct TSavedMemory {
    TMemory Memory;
    TMemoryKind Kind;
    const char* Key;
};

const TSavedMemory SavedMemories[] = {
    {TMemory::EEPROM, TMemoryKind::EEPROM, "EEPROMFILE"},
    {TMemory::Flash, TMemoryKind::Flash, "FLASHFILE"},
    {TMemory::UserRow, TMemoryKind::UserRow, "USERFILE"},
    {TMemory::BootRow, TMemoryKind::BootRow, "BOOTFILE"},
};

// A memory whose file could not be saved: the project would lose that file's
// name, so it is not written. Carries the memory's own red status text.
class EMemoryNotSaved : public Exception {
public:
    using Exception::Exception;
};

bool HoldsData(THexList& image) {
    for (std::uint32_t i = 0; i < image.GetSize(); ++i)
        if (image.GetValue(i) != 0xFF) return true;
    return false;
}

}  // namespace

TProjectCommands::TProjectCommands(TMainWindow& window) : QObject(&window), window_(window) {
    window.OnTriggered("LoadWorkSpace", [this] { LoadWorkSpaceExecute(); });
    window.OnTriggered("SaveWorkspace", [this] { SaveWorkspaceExecute(); });
    window.SetEnabledRule("LoadWorkSpace", [&window] { return !window.Busy(); });
    window.SetEnabledRule("SaveWorkspace", [&window] { return !window.Busy() && window.Programmer; });
    // The command line has no command of its own to end the operation after a
    // successful load; like a start-up without a project it ends with the target found.
    window.LoadProject = [this](const std::string& fileName) {
        LoadProject(fileName);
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
        w.FailOp(e.what());
        return;
    }
    w.ShowTab(w.Tab(TMemory::Flash));
    w.ProjectModified = false;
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
    w.ProjectFileName = file;
    w.ProjectModified = false;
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
    TISPSettings& settings = *w.Settings;
    if (w.Programmer) w.Programmer->SaveSettings();
    const std::string previousProject = w.ProjectFileName;
    w.ProjectFileName = fileName;
    settings.SetValue("CONFIG", "DEVICE", w.Project && w.Project->Device ? w.Project->Device->Name : "", 0);
    settings.SetValue("CONFIG", "HARDWARE", w.Programmer ? w.Programmer->HardwareName : "", 0);
    settings.SetValue("ENVIRONMENT", "LASTPROJECT", fileName, 1);
    // Every file key is written, empty when unused: a name left from the file last
    // loaded would reopen other files than the ones this project was saved with. A
    // name that still names its file stays as the project held it, relative or not.
    settings.SetValue("CONFIG", "ELFFILENAME",
                      ProjectFileEntry(fileName, settings.GetString("CONFIG", "ELFFILENAME", ""), w.ElfFileName), 0);
    try {
        SaveMemoryFiles(fileName);
    } catch (const EMemoryNotSaved&) {
        w.ProjectFileName = previousProject;
        throw;
    }
    SaveFuses();
    if (w.SerialNum) {
        const TSerialNumberValues values = w.SerialNum->Values();
        settings.SetValue("CONFIG", "SERIALNUMBER", std::to_string(values.CurrentSerial), 0);
        settings.SetValue("CONFIG", "SERIALLOC", std::to_string(values.SerialLocation), 0);
        settings.SetValue("CONFIG", "SERIALMODE", values.Mode, 0);
        settings.SetValue("CONFIG", "SERIALSIZE", values.Size, 0);
    }
    settings.SetValue("CONFIG", "PROGSPEED", static_cast<int>(ProgrammerGlobals().SckSlowdown), 0);
    settings.SetValue("CONFIG", "HARDWAREDIAG", w.ViewOption(TViewOption::HardwareDiagnostics), 0);
    // Saved as version 2, the options must be in that version's order, or auto
    // program would read them shifted.
    if (settings.GetInt("PROJECT", "Version", 1) != 2) ConvertAutoProgramLayout(settings);
    settings.SetValue("PROJECT", "Version", 2, 0);
    settings.SetSectionGroup("AUTOPROGRAM", 0);
    WriteStore(fileName);
}

// With an ELF or combined hex file the memories came from it and name no file.
void TProjectCommands::SaveMemoryFiles(const std::string& projectFile) {
    TMainWindow& w = window_;
    const bool named = w.ElfFileName.empty() && w.Project && w.Project->Device && w.Programmer;
    const bool updi = named && w.Programmer->HardwareName == ProjectUpdiKind;
    for (const TSavedMemory& memory : SavedMemories) {
        std::string fileName;
        const bool used = named && (memory.Memory != TMemory::EEPROM || w.Project->Device->EepromSize != 0) &&
                          (updi || (memory.Memory != TMemory::UserRow && memory.Memory != TMemory::BootRow));
        if (used) {
            THexList& image = w.Image(memory.Memory);
            if (image.FileName.empty() && (!RememberedName(w, memory.Memory).empty() || HoldsData(image)) &&
                w.FileCommands && !w.FileCommands->Save(memory.Kind))
                throw EMemoryNotSaved(w.StatusText);
            fileName = image.FileName;
        }
        const std::string held = w.Settings->GetString("CONFIG", memory.Key, "");
        w.Settings->SetValue("CONFIG", memory.Key, ProjectFileEntry(projectFile, held, fileName), 0);
    }
}

void TProjectCommands::SaveFuses() {
    TMainWindow& w = window_;
    if (!w.Programmer) return;
    TISPSettings& settings = *w.Settings;
    if (w.Programmer->HardwareName == ProjectUpdiKind) {
        // What the editor shows, as Program Fuses writes it: the programmer's image
        // may hold bytes the editor has since replaced.
        TUpdiFuseValues fuses = w.Programmer->UpdiFuses;
        if (auto* form = qobject_cast<TUpdiFusesForm*>(w.UpdiFuseForm)) form->UpdiFusesToRecord(fuses);
        for (std::size_t i = 0; i < UpdiFuseCount; ++i)
            settings.SetValue("CONFIG", "FUSE" + std::to_string(i), static_cast<int>(fuses[i]), 0);
        return;
    }
    auto* form = qobject_cast<TClassicFuseForm*>(w.FuseForm);
    if (!form || !w.Project || !w.Project->Device) return;
    const TDevice& device = *w.Project->Device;
    const std::uint16_t mask = w.Programmer->GetHardwareId();
    if (device.HasFeature(mask, ProjectHasLowFuse)) settings.SetValue("CONFIG", "FUSES", form->GetLowFuse(), 0);
    if (device.HasFeature(mask, ProjectHasExtFuse)) settings.SetValue("CONFIG", "EXTFUSES", form->GetExtFuse(), 0);
    if (device.HasFeature(mask, ProjectHasHighFuse)) settings.SetValue("CONFIG", "HIGHFUSES", form->GetHighFuse(), 0);
    settings.SetValue("CONFIG", "LOCKBITS", ByteToBinStr(form->GetLockByte()), 0);
}

// PROJECT/Version must reach the file even when the section is a global one
// since the last load; the section joins the project group for the one write, so
// that the file is replaced once, whole, or not at all.
void TProjectCommands::WriteStore(const std::string& fileName) {
    TISPSettings& settings = *window_.Settings;
    std::uint8_t projectGroup = 0;
    for (const TSetting& entry : settings.Entries())
        if (entry.Section == "PROJECT") projectGroup = entry.Group;
    settings.SetSectionGroup("PROJECT", 0);
    try {
        settings.Save(fileName, true, 0);
    } catch (...) {
        settings.SetSectionGroup("PROJECT", projectGroup);
        throw;
    }
    settings.SetSectionGroup("PROJECT", projectGroup);
}

}  // namespace telvari
