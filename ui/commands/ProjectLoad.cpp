#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/ProjectFile.h"
#include "core/FileLoader.h"
#include "core/IniFile.h"
#include "core/UpdiFuseValues.h"
#include "fuses/ClassicFuseRules.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "ui/commands/ElfCommands.h"
#include "ui/commands/FileCommands.h"
#include "ui/commands/ProjectCommands.h"
#include "ui/commands/ProjectMemories.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

struct TMemoryStep {
    TMemory Memory;
    TMemoryKind Kind;
    const char* Key;
    const char* TextFailure;
    const char* CannotOpen;
    const char* TextLoaded;
    const char* TextCaption;
    const char* BinaryCaption;
    // A text load leaves the EEPROM page where it was; every other load shows its page.
    bool TextShowsPage;
};

const TMemoryStep MemorySteps[] = {
    {TMemory::EEPROM, TMemoryKind::EEPROM, "EEPROMFILE",
     "EEPROM File Load: Failed bad data or file larger than device", "Cannot open EEPROM file",
     "EEPROM File Load: loaded (", "EEPROM: ", "EEPROM: ", false},
    {TMemory::Flash, TMemoryKind::Flash, "FLASHFILE",
     "Flash File Load - Warning: bad data or file larger than device", "Cannot Open Flash file",
     "Flash File Load: File loaded (", "FLASH: ", "FLASH: ", true},
    {TMemory::UserRow, TMemoryKind::UserRow, "USERFILE",
     "User File Load - Warning: bad data or file larger than User Row", "Cannot Open User file",
     "User File Load: File loaded (", "USER: ", "User: ", true},
    {TMemory::BootRow, TMemoryKind::BootRow, "BOOTFILE",
     "Bootrow File Load - Warning: bad data or file larger than User Row", "Cannot Open Bootrow file",
     "Bootrow File Load: File loaded (", "Boot: ", "Boot: ", true},
};

std::string NamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The selection flags hold only for the selection a load makes, however it ends.
class SelectionFlags {
public:
    explicit SelectionFlags(TMainWindow& w) : w_(w) {}
    ~SelectionFlags() {
        w_.SkipConnect = false;
        w_.KeepOldProgrammer = false;
    }
    SelectionFlags(const SelectionFlags&) = delete;
    SelectionFlags& operator=(const SelectionFlags&) = delete;

private:
    TMainWindow& w_;
};

// The kind goes by its registered name, whatever the case the file spells it in.
std::string ProjectHardware(const TIniFile& project) {
    const std::string* named = project.Find("CONFIG", "HARDWARE");
    std::string hardware = named ? *named : std::string();
    if (const int index = IndexOfHardware(hardware); index >= 0) hardware = GetHardware(index).Name;
    return hardware;
}

}  // namespace

void TProjectCommands::LoadProject(const std::string& fileName) {
    TMainWindow& w = window_;
    TIniFile project;
    try {
        project = ReadProjectFile(fileName);
    } catch (const EProjectFileUnusable&) {
        // At start-up nothing is selected yet: the window takes the last selection
        // so that it is usable, without connecting.
        if (!w.Programmer) {
            SelectionFlags flags(w);
            w.SkipConnect = true;
            w.SelectHardwareAndDevice(w.Settings->GetString("ENVIRONMENT", "LASTDEVICE", ""),
                                      w.Settings->GetString("ENVIRONMENT", "LASTHARDWARE", ""));
        }
        throw;
    }
    LoadProject(fileName, project);
}

bool TProjectCommands::ConfirmHardware(const TIniFile& project) {
    TMainWindow& w = window_;
    const std::string hardware = ProjectHardware(project);
    if (!w.Programmer || SameTextAscii(hardware, w.Programmer->HardwareName)) return true;
    const std::string text = "The hardware selected by project - " + hardware +
                             "\r\nis different from current selection - " + w.Programmer->HardwareName +
                             "\r\nYou will have to cycle the power on your target board"
                             "\r\nand unplug USB lead from programmer"
                             "\r\nThis is to ensure that the AVR device swaps modes correctly.";
    return w.Prompter().AskOkCancel(TMessageIcon::Information, QString::fromStdString(text));
}

void TProjectCommands::LoadProject(const std::string& fileName, const TIniFile& project) {
    TMainWindow& w = window_;
    SelectionFlags flags(w);
    TMainWindow::THold hold(w);
    if (!w.Project) w.Project = std::make_unique<TVorlaProject>();
    w.ProjectFileName = fileName;
    w.StartOp("Loading Project");
    std::string pendingError;

    TISPSettings& settings = *w.Settings;
    settings.Load(project, 0);
    settings.SetSectionGroup("AUTOPROGRAM", 1);
    settings.SetSectionGroup("PROJECT", 1);
    if (ProjectFileVersion(project) == 0) settings.SetValue("PROJECT", "Version", 1, 1);

    w.SkipConnect = true;
    // The project being loaded is none the selection has to leave, so it goes on.
    w.ProjectFileName.clear();
    const std::string hardware = ProjectHardware(project);
    const std::string deviceName = settings.GetString("CONFIG", "DEVICE", "");
    w.ChangeDevice(deviceName, hardware);
    w.KeepOldProgrammer = false;
    w.ProjectFileName = fileName;
    // The kind's first device stands in for a device the list does not hold; the
    // load goes on, but must not end as if the project's own device were there.
    std::string unknownDevice;
    if (!DeviceList().FindByNameAndMode(deviceName, w.Programmer->GetHardwareId()))
        unknownDevice = "Project device not found: " + deviceName;

    // Every memory's file comes from this project: a key that is empty, or that the
    // device or kind does not read, leaves the memory without one, rather than with
    // the file of the project before, which a reload or a save would use unseen.
    for (const TMemoryStep& step : MemorySteps) w.FileCommands->ForgetFile(step.Kind);
    // An ELF or combined hex file stands for all four memory files. Its load ends red
    // on any failure; that status is the collected failure, as a memory file's is.
    w.ElfFileName = ProjectFilePath(fileName, settings.GetString("CONFIG", "ELFFILENAME", ""));
    if (w.ElfFileName.empty())
        LoadMemoryFiles(fileName, pendingError);
    else if (!w.ElfCommands->LoadElfFile())
        pendingError = w.StatusText;
    // A file that names another device changes it, and the selection closes the
    // open project; this one stays open under its name however its load ends.
    w.ProjectFileName = fileName;

    w.Programmer->LoadSettings();
    LoadFuses();
    LoadSerialNumbersAndOptions();
    w.RepaintView(TMemory::EEPROM);
    w.RepaintView(TMemory::Flash);
    w.FlashTabShow();
    w.Programmer->SaveSettings();

    // Held until here, so that an ELF file that changes the device leaves the
    // connect to this one.
    w.SkipConnect = false;
    try {
        w.OpenAndConnect();
    } catch (const std::exception& e) {
        pendingError = pendingError.empty() ? e.what() : pendingError + " + " + e.what();
    }
    if (!unknownDevice.empty())
        pendingError = pendingError.empty() ? unknownDevice : unknownDevice + " + " + pendingError;
    if (!pendingError.empty()) throw EAbortOp(pendingError);
}

void TProjectCommands::LoadMemoryFiles(const std::string& projectFile, std::string& pendingError) {
    TMainWindow& w = window_;
    const TDevice& device = *w.Project->Device;
    const bool updi = w.Programmer->HardwareName == ProjectUpdiKind;
    for (const TMemoryStep& step : MemorySteps) {
        const std::string file = ProjectFilePath(projectFile, w.Settings->GetString("CONFIG", step.Key, ""));
        if (file.empty()) continue;
        if (step.Memory == TMemory::EEPROM && device.EepromSize == 0) continue;
        if (step.Memory == TMemory::Flash && device.FlashSize == 0) continue;
        if (step.Memory == TMemory::UserRow && !updi) continue;
        THexList& image = w.Image(step.Memory);
        try {
            const int type = TFileLoader::GetFileType(file);
            const bool binary = type <= 0;
            if (binary) {
                if (TFileLoader::LoadBinary(file, image) != 0) {
                    // Nothing was read, so the caption and the page stay as they were.
                    pendingError = "File Load - Warning: file larger than device";
                    w.FileCommands->KeepUnloadedFile(step.Kind, file);
                    continue;
                }
                w.EndOp("File Load: File loaded (as a Binary file)");
            } else if (TFileLoader::LoadFromFile(file, image) == 0) {
                w.EndOp(step.TextLoaded + TFileLoader::FileTypeName(type) + ")");
            } else {
                pendingError = step.TextFailure;
                w.FileCommands->MarkFailed(step.Kind);
            }
            w.SetCaptionInfo((binary ? step.BinaryCaption : step.TextCaption) + NamePart(image.FileName));
            w.FileCommands->FilledFromFile(step.Kind);
            if (binary || step.TextShowsPage) w.ShowTab(w.Tab(step.Memory));
            w.ResetView(step.Memory);
        } catch (const std::exception&) {
            // A file that cannot be opened or read is one of the collected failures; the
            // other memories still load.
            pendingError = step.CannotOpen;
            w.FileCommands->KeepUnloadedFile(step.Kind, file);
        }
    }
}

void TProjectCommands::LoadFuses() {
    TMainWindow& w = window_;
    const TISPSettings& settings = *w.Settings;
    const TDevice& device = *w.Project->Device;
    if (w.Programmer->HardwareName == ProjectUpdiKind) {
        w.Programmer->UpdiFuses = ProjectUpdiFuses(settings, UpdiFactoryFuses(device));
        if (auto* form = qobject_cast<TUpdiFusesForm*>(w.UpdiFuseForm)) form->LoadFromRecord(w.Programmer->UpdiFuses);
        return;
    }
    auto* form = qobject_cast<TClassicFuseForm*>(w.FuseForm);
    if (!form) return;
    // The bytes the device has, with the factory bits the editor's Defaults button sets.
    const std::vector<TClassicSet> defaults = ClassicDefaults(ClassicLayouts(device, w.Programmer->GetHardwareId()));
    using TSetter = void (TClassicFuseForm::*)(const std::string&, const std::string&);
    const auto load = [&](TClassicByte byte, const char* key, TSetter set) {
        const auto found = std::find_if(defaults.begin(), defaults.end(),
                                        [byte](const TClassicSet& entry) { return entry.Byte == byte; });
        if (found != defaults.end()) (form->*set)(found->Template, ProjectFuseBits(settings, key, found->Bits));
    };
    load(TClassicByte::Low, "FUSES", &TClassicFuseForm::SetLowFuse);
    load(TClassicByte::Ext, "EXTFUSES", &TClassicFuseForm::SetExtFuse);
    load(TClassicByte::Lock, "LOCKBITS", &TClassicFuseForm::SetLockBits);
    load(TClassicByte::High, "HIGHFUSES", &TClassicFuseForm::SetHighFuse);
    form->myClick();
}

void TProjectCommands::LoadSerialNumbersAndOptions() {
    TMainWindow& w = window_;
    const TISPSettings& settings = *w.Settings;
    if (w.SerialNum) {
        TSerialNumberValues values;
        values.CurrentSerial = settings.GetCount("CONFIG", "SERIALNUMBER", 0);
        values.SerialLocation = settings.GetCount("CONFIG", "SERIALLOC", 0);
        values.Mode = settings.GetInt("CONFIG", "SERIALMODE", 0);
        values.Size = settings.GetInt("CONFIG", "SERIALSIZE", 0);
        w.SerialNum->SetValues(values);
    }
    ProgrammerGlobals().SckSlowdown = static_cast<std::uint8_t>(settings.GetInt("CONFIG", "PROGSPEED", 0));
    w.SetViewOption(TViewOption::HardwareDiagnostics, settings.GetBool("CONFIG", "HARDWAREDIAG", false));
}

}  // namespace telvari
