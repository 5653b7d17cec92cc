#include <QAction>
#include <QCloseEvent>
#include <filesystem>

#include "app/ProjectFile.h"
#include "core/Exceptions.h"
#include "core/ProgStatus.h"
#include "core/TextFile.h"
#include "core/TextHelpers.h"
#include "programmers/protocol/Hardware.h"
#include "ui/commands/AutoProgramCommands.h"
#include "ui/commands/ChecksumCommands.h"
#include "ui/commands/ElfCommands.h"
#include "ui/commands/FileCommands.h"
#include "ui/commands/FirmwareUpdateCommands.h"
#include "ui/commands/FuseCommands.h"
#include "ui/commands/HelpCommands.h"
#include "ui/commands/PlugAndProgCommands.h"
#include "ui/commands/ProjectCommands.h"
#include "ui/commands/SupportCommands.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/FileNameText.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

std::string GlobalKey() { return std::string(RegistryBaseKey) + "\\GLOBAL"; }

}  // namespace

void TMainWindow::ConnectCommands() {
    OnTriggered("ResetIt", [this] { ResetButtonClick(); });
    OnTriggered("FileExit", [this] { FileExitExecute(); });
    OnTriggered("Quickfind", [this] { QuickfindExecute(); });
    OnTriggered("ProgrammerOptions", [this] { ProgrammerOptionsExecute(); });
    SetEnabledRule("ProgrammerOptions", [this] { return CanOperate() && Programmer->HasOptions; });
    OnTriggered("ProgrammerStatus", [this] { ProgrammerStatusExecute(); });
    SetEnabledRule("ProgrammerStatus", [this] { return CanOperate() && Programmer->HasInformation; });
    OnTriggered("statusClear", [this] { ClearStatus(); });
    SetEnabledRule("HardwareDiagnostics1", [this] {
        return !Programmer || (Programmer->HardwareName != "MORVEX UPDI" && Programmer->HardwareName != "MORVEX TPI");
    });
    DeviceCommands();
    FileCommands = new TFileCommands(*this);
    ElfCommands = new TElfCommands(*this);
    FuseCommands = new TFuseCommands(*this);
    FI.SetExecutableFile(ProgramFileName());
    HelpCommands = new THelpCommands(*this);
    ChecksumCommands = new TChecksumCommands(*this);
    FirmwareUpdateCommands = new TFirmwareUpdateCommands(*this);
    SerialNum = new TSerialNum(*this);
    AutoProgramCommands = new TAutoProgramCommands(*this);
    PlugAndProgCommands = new TPlugAndProgCommands(*this);
    new TProjectCommands(*this);
    new TSupportCommands(*this);
}

std::string TMainWindow::FileVersionText() const { return FI.FileVersion; }

std::filesystem::path TMainWindow::GlobalSettingsFile() const {
    return keepGlobalSettingsFile_ ? std::filesystem::path() : Settings->RegistryFile(GlobalKey());
}

void TMainWindow::Initialize(const std::vector<std::string>& arguments) {
    // Runs once, whether the first show or a caller started it.
    started_ = true;
    Project = std::make_unique<TVorlaProject>();
    try {
        Settings->Load(GlobalKey(), false, 1);
        DropProjectSectionsFromGlobals(*Settings);
    } catch (const EFileTooLarge& e) {
        // Far too large to be ours, so some other file took its place: the program
        // starts with the defaults and must not write them over it at exit.
        keepGlobalSettingsFile_ = true;
        prompter_.ShowMessage(TMessageIcon::Warning,
                              QString::fromStdString(std::string(e.what()) +
                                                     "\nThe program starts with default settings and will not "
                                                     "save its settings over that file."));
    }
    const std::string argument = arguments.empty() ? std::string() : arguments.front();
    const QString upper = FileNameText(argument).toUpper();
    if (upper.contains("PROJECT=") || upper.contains(".PRJ")) {
        KeepOldProgrammer = true;
        InitializeProject(argument);
        return;
    }
    // Any other argument is ignored.
    KeepOldProgrammer = false;
    DeviceChanged = false;
    SelectLastHardwareAndDevice();
    ReportDetectedDevice(Programmer->LastSignature, TReportHint::Startup);
}

void TMainWindow::SelectLastHardwareAndDevice() {
    const std::string hw =
        ValidHardwareName(Settings->GetString("ENVIRONMENT", "LASTHARDWARE", GetHardware(0).Name));
    const TDevice* first = DeviceList().FirstForMode(static_cast<std::uint16_t>(GetHardwareByName(hw).Id));
    const std::string dev = Settings->GetString("ENVIRONMENT", "LASTDEVICE", first ? first->Name : "");
    SelectHardwareAndDevice(dev, hw);
}

// A project named on the command line that is not there selects nothing; the
// window takes the last selection instead, so that its selectors, Reset and the
// commands work. It does not connect: the operator asked for another setup.
void TMainWindow::SelectLastWithoutProject() {
    KeepOldProgrammer = false;
    SkipConnect = true;
    try {
        SelectLastHardwareAndDevice();
    } catch (...) {
        SkipConnect = false;
        throw;
    }
    SkipConnect = false;
}

void TMainWindow::InitializeProject(const std::string& argument) {
    // Matched without case as on the original platform, but the path keeps its case
    // and its bytes: Linux file names are case-sensitive, and need not be UTF-8.
    const QString upper = FileNameText(argument).toUpper();
    const auto load = [this](const std::string& file, bool endsItself) {
        StartOp("Loading Workspace", "");
        try {
            if (!LoadProject) throw EISPException("Project files cannot be loaded yet", "", "");
            LoadProject(file);
        } catch (const EAbort&) {
            throw;
        } catch (const EProjectFileUnusable& e) {
            // Nothing of the file was used: no project is open.
            FailOp(e.what(), "");
            return;
        } catch (const std::exception& e) {
            ProjectFileName = file;
            FailOp(e.what(), "");
            if (Programmer) Programmer->IsOpen = false;
            return;
        }
        if (endsItself) return;
        ProjectFileName = file;
        if (Programmer) Programmer->SaveSettings();
        EndOp("Workspace loaded successfully", "");
    };
    // Both forms name the file from the folder the program was started in; the
    // project keeps the whole path, as the file dialogs give theirs.
    const bool named = upper.contains("PROJECT=");
    const std::string given = named ? argument.substr(8) : argument;
    std::error_code ec;
    std::filesystem::path file = std::filesystem::absolute(given, ec);
    // Without a current folder (removed since the start) the name stays as given,
    // and the check below finds no file by it.
    if (ec) file = given;
    if (!std::filesystem::exists(file, ec)) {
        SelectLastWithoutProject();
        if (named) throw EAbortOp("Project file specified in commandline not found!");
        FailOp("Project file not found - " + upper.toStdString(), "");
        return;
    }
    load(file.string(), !named);
}

bool TMainWindow::FileExitExecute() {
    if (busy_) {
        prompter_.ShowNotice(TMessageIcon::Information, "Can't exit while programming operation in progress");
        return false;
    }
    close();
    return true;
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // Plug-and-program holds the Abort button disabled; its own window's Cancel ends it.
        const bool plugAndProgram = PlugAndProgCommands && PlugAndProgCommands->Running();
        prompter_.ShowNotice(TMessageIcon::Information,
                             QString("Can't exit while programming operation in progress\n\r") +
                                 (plugAndProgram ? "Click Cancel in the Plug and Program Mode window then exit"
                                                 : "Click Abort then exit"));
        event->ignore();
        return;
    }
    if (!closing_) {
        // Asked before anything of the shutdown runs, so that the window stays
        // whole when the project stays open.
        bool left = false;
        try {
            left = LeaveProject();
        } catch (const std::exception&) {
            prompter_.ShowMessage(TMessageIcon::Error,
                                  "Error Saving Project File\n\rPermissions problem writing file in Deinit");
        }
        if (!left) {
            event->ignore();
            return;
        }
        closing_ = true;
        try {
            Deinitialize();
        } catch (const std::exception&) {
            prompter_.ShowMessage(TMessageIcon::Error, "Error Closing Main Form\n\rPermissions problem writing to registry");
        }
    }
    event->accept();
}

void TMainWindow::Deinitialize() {
    const auto guarded = [this](const char* failure, const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception&) {
            prompter_.ShowMessage(TMessageIcon::Error, failure);
        }
    };
    if (Programmer) {
        guarded("Error Saving Programmer Settings\n\rPermissions problem writing to registry in Delinitialize", [this] {
            Settings->SetValue("ENVIRONMENT", "LASTDEVICE", Project && Project->Device ? Project->Device->Name : "", 1);
            Settings->SetValue("ENVIRONMENT", "LASTHARDWARE", Programmer->HardwareName, 1);
            Settings->SetValue("ENVIRONMENT", "ECRregister", static_cast<int>(Programmer->EcrValue), 1);
        });
        guarded("Error Closing Hardware\n\rPermissions problem in Deinit?", [this] {
            StoreFuseEditorValues();
            Programmer->CloseProgrammer();
        });
    }
    guarded("Error Saving Global Settings\n\rPermissions problem writing to registry in Deinit", [this] {
        const auto release = [this] {
            if (Programmer) {
                Programmer->SetOnProgress(nullptr);
                Programmer.reset();
            }
            Project.reset();
        };
        try {
            if (!keepGlobalSettingsFile_) Settings->Save(GlobalKey(), false, 1);
        } catch (...) {
            release();
            throw;
        }
        release();
    });
}

}  // namespace telvari
