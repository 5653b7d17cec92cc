#include "ui/commands/AutoProgramCommands.h"

#include <QAction>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/ProjectFile.h"
#include "app/SerialNumberingStore.h"
#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/timing/Clock.h"
#include "ui/commands/FileCommands.h"
#include "ui/commands/FuseCommands.h"
#include "ui/dialogs/AutoProgramDialog.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/MainWindow.h"

namespace telvari {

namespace {

constexpr unsigned UpdiFuseBlock = 27;

struct TEmptyImageStop {
    TMemory Memory;
    const char* Message;
    const char* Hint;
};

TEmptyImageStop EmptyImageStop(int item) {
    switch (item) {
    case apProgramFlash:
        return {TMemory::Flash, "Flash Buffer is Empty",
                "The flash buffer contains all FFh values and this is the default state of an erased AVR"};
    case apProgramEEPROM:
        return {TMemory::EEPROM, "EEPROM Buffer is Empty",
                "The EEPROM buffer contains all FFh values and this is the default state of an erased AVR"};
    case apUserRow:
        return {TMemory::UserRow, "User Buffer is Empty",
                "The User buffer contains all FFh values and this is the default state of an erased AVR"};
    default:
        return {TMemory::BootRow, "Bootrow Buffer is Empty",
                "The Bootrow buffer contains all FFh values and this is the default state of an erased AVR"};
    }
}

// The session flags are cleared on every way out of a run, the normal end, a stop
// and an exception alike.
class TSessionRelease {
public:
    explicit TSessionRelease(TMainWindow& window) : window_(window) {}
    ~TSessionRelease() { Release(); }
    TSessionRelease(const TSessionRelease&) = delete;
    TSessionRelease& operator=(const TSessionRelease&) = delete;
    void Release() {
        window_.SessionHeld = false;
        if (!window_.Programmer) return;
        window_.Programmer->InAutoProgram = false;
        window_.Programmer->AllowLocked = false;
    }

private:
    TMainWindow& window_;
};

bool ExecuteOptions(TMainWindow& window, TAutoProgramDialog& dialog) {
    const TDevice* device = window.Project ? window.Project->Device : nullptr;
    const TISPProgrammer* programmer = window.Programmer.get();
    return dialog.Execute(device && device->FlashPageSize == 0, *window.Settings,
                          AutoProgramSpeedLines(ProgrammerGlobals().LinkType, ProgrammerGlobals().SckSlowdown,
                                                programmer ? programmer->UpdiClock : 0));
}

}  // namespace

bool EndsGreen(TMainWindow& window, const std::function<void()>& step) {
    // A request given between two operations outlives them; it ends the run here.
    window.CheckAbort();
    const std::uint32_t failures = window.FailedOps();
    step();
    window.CheckAbort();
    return window.FailedOps() == failures;
}

void OfferDeviceItems(TMainWindow& window, TAutoProgramDialog& dialog) {
    const TDevice& device = *window.Project->Device;
    const std::uint16_t mask = window.Programmer->GetHardwareId();
    const TAutoProgramChecks available = AutoProgramAvailable(device, mask);
    for (int i = 0; i < AutoProgramItemCount; ++i) dialog.SetItemEnabled(i, available[static_cast<std::size_t>(i)]);
    dialog.SetItemCaption(apProgramFuses,
                          device.HasFeature(mask, UpdiFuseBlock) ? "Program Fuses/Lock" : "Program Fuses");
}

TAutoProgramChecks ChooseAutoProgramSteps(TMainWindow& window, TAutoProgramDialog& dialog) {
    if (std::ranges::none_of(dialog.Checks(), [](bool checked) { return checked; })) {
        OfferDeviceItems(window, dialog);
        ExecuteOptions(window, dialog);
    }
    return AutoProgramSteps(dialog.Checks(), *window.Project->Device, window.Programmer->GetHardwareId());
}

std::string IncrementSerialNumber(TMainWindow& window) {
    std::string refusal = window.SerialNum->IncrementSerialNumber();
    if (!refusal.empty()) return refusal;
    for (const TMemory memory : {TMemory::Flash, TMemory::EEPROM, TMemory::UserRow}) window.RepaintView(memory);
    window.ShowTab(window.Tab(TMemory::Flash));
    window.SerialIncremented = true;
    return {};
}

TAutoProgramReport RunRefusal(TMainWindow& window, const TAutoProgramChecks& steps) {
    TAutoProgramReport refusal = AutoProgramRefusal(steps, window.SerialNum->Values().Mode);
    if (refusal.Message.empty() && (steps[apFusesFirst] || steps[apProgramFuses]) &&
        !window.FuseCommands->ConfirmUpdiPin())
        refusal = {"UPDI pin setting not confirmed",
                   "Nothing was programmed: confirm the setting or keep UPDI on its pin"};
    return refusal;
}

bool AdmitSteps(TMainWindow& window, const TAutoProgramChecks& steps, const std::string& prefix) {
    const TAutoProgramReport refusal = RunRefusal(window, steps);
    if (refusal.Message.empty()) return true;
    window.FailOp(prefix + refusal.Message, refusal.Hint);
    return false;
}

void TakeBackSerialNumber(TMainWindow& window) {
    if (!window.SerialIncremented) return;
    window.SerialIncremented = false;
    if (window.RollBackSerialNumber) window.RollBackSerialNumber();
}

bool KeepSerialCount(TMainWindow& window) {
    const std::optional<std::uint32_t> given = window.SerialNum->LastGiven();
    if (!given) return true;
    try {
        if (!window.ProjectFileName.empty()) KeepProjectSerialCount(window.ProjectFileName, *given);
        const std::filesystem::path settings = window.GlobalSettingsFile();
        if (window.Programmer && !settings.empty())
            KeepSettingsSerialCount(settings, window.Programmer->HardwareName, *given);
    } catch (const Exception& e) {
        window.FailOp(std::string("Serial numbers not kept - ") + e.what());
        return false;
    }
    return true;
}

TAutoProgramCommands::TAutoProgramCommands(TMainWindow& window) : QObject(&window), window_(window) {
    window.OnTriggered("AutoProgram", [this] { AutoProgramExecute(); });
    window.OnTriggered("AutoProgramOptions", [this] { AutoProgramoptionsExecute(); });
    window.SetEnabledRule("AutoProgramOptions",
                          [&window] { return window.Programmer && window.Project && window.Project->Device; });
    window.Action("AutoProgramOptions")->setStatusTip("Auto Program Options");
}

void TAutoProgramCommands::AutoProgramExecute() {
    TMainWindow& w = window_;
    // A run that holds the session keeps its own flags: its serial-number increment
    // must still be taken back should it fail.
    if (w.SessionHeld || !w.Programmer) return;
    w.BeginAutoProgramRun();
    w.SerialIncremented = false;
    // Left set, the flags would let a later unrelated failure take a number back.
    const auto abandon = [&w] {
        TakeBackSerialNumber(w);
        w.AutoProgramRunning = false;
    };
    bool completed = false;
    try {
        completed = Run();
    } catch (...) {
        abandon();
        throw;
    }
    if (!completed) abandon();
}

bool TAutoProgramCommands::Run() {
    TMainWindow& w = window_;
    // A Yes to the different-device question ends the connect that asked it. The
    // run still reloads its files, which may be made for the device found, before
    // it knows whether it may go on.
    std::exception_ptr swap;
    {
        // The programmer the run begins with, which the reload step may replace.
        TISPProgrammer& programmer = *w.Programmer;
        programmer.AllowLocked = true;
        w.StartOp("Auto Programming Device");
        try {
            if (w.ReconnectBeforeAutoProgram) {
                w.ReconnectBeforeAutoProgram = false;
                if (programmer.IsOpen) programmer.CloseProgrammer();
                programmer.OpenProgrammer();
                std::string sig;
                programmer.ConnectTargetEx(true, sig);
            } else {
                programmer.ConnectTarget();
            }
        } catch (const ESwapAccepted&) {
            swap = std::current_exception();
        }
    }

    TAutoProgramDialog dialog(w.Prompter(), &w);
    TSessionRelease release(w);
    HoldSession(true);
    dialog.SetChecks(LoadAutoProgramOptionsByVersion(*w.Settings));
    ++w.DevicesProgrammed;
    TAutoProgramChecks checks = ChooseAutoProgramSteps(w, dialog);
    w.CheckAbort();
    if (checks[apReloadFiles]) {
        if (!ReloadFiles()) return false;
        // The reload may have changed the device: the steps are those of the one
        // selected now.
        checks = AutoProgramSteps(dialog.Checks(), *w.Project->Device, w.Programmer->GetHardwareId());
    }
    // Nothing is written as a device the operator has named another: unless the
    // reload changed to it, the run ends here and the window changes device.
    if (swap && w.SwapPending()) std::rethrow_exception(swap);
    if (!AdmitSteps(w, checks, "Auto Program: ")) return false;
    if (checks[apFusesFirst] && !ProgramFusesFirst()) return false;
    if (!RunSteps(checks)) return false;
    w.CheckAbort();

    release.Release();
    if (ProgrammerGlobals().LinkType == LinkUsbJtag) w.Programmer->LeaveProgMode();
    w.AutoProgramRunning = false;
    // The board is good: its number is no longer taken back, and is kept at once.
    if (std::exchange(w.SerialIncremented, false) && !KeepSerialCount(w)) return true;
    w.ShowTotalTime = true;
    Clock().WaitMicroseconds(1000);
    w.EndOp("Auto Program: Complete (" + std::to_string(w.DevicesProgrammed) + " devices programmed this session");
    w.ShowTotalTime = false;
    return true;
}

void TAutoProgramCommands::AutoProgramoptionsExecute() {
    TMainWindow& w = window_;
    TAutoProgramDialog dialog(w.Prompter(), &w);
    // The choices belong to the open project, also when the dialog is not confirmed.
    struct TMarkProject {
        TMainWindow& Window;
        ~TMarkProject() { Window.MarkProjectModified(); }
    } mark{w};
    dialog.LoadOptions(*w.Settings);
    OfferDeviceItems(w, dialog);
    dialog.SaveOptions(*w.Settings);
    ExecuteOptions(w, dialog);
}

void TAutoProgramCommands::HoldSession(bool held) {
    window_.SessionHeld = held;
    window_.Programmer->InAutoProgram = held;
}

bool TAutoProgramCommands::ReloadFiles() {
    TMainWindow& w = window_;
    TVorlaProject& project = *w.Project;
    // A User Row file kept from a UPDI device is no file of a device without one.
    const bool anyName = !project.Flash.FileName.empty() || !w.FlashFileName.empty() ||
                         !project.EEPROM.FileName.empty() || !w.EEPROMFileName.empty() || !w.ElfFileName.empty() ||
                         (w.FileCommands->HasMemory(TMemoryKind::UserRow) && !project.UserRow.FileName.empty());
    if (!anyName) {
        w.FailOp("File Reloading - Warning: no filenames saved ");
        return false;
    }
    const std::uint32_t programmers = w.ProgrammersMade();
    bool reloaded = false;
    {
        // An ELF or combined file that names another device replaces the
        // programmer; the run connects the new one itself, as it connected the
        // one it began with, so that a locked device connects as well.
        const TMainWindow::TSkipConnect skip(w);
        reloaded = w.FileCommands->ReloadFiles({TMemoryKind::Flash, TMemoryKind::EEPROM, TMemoryKind::UserRow});
    }
    if (w.ProgrammersMade() != programmers) {
        w.Programmer->AllowLocked = true;
        w.OpenAndConnect();
        HoldSession(true);
    }
    return reloaded;
}

bool TAutoProgramCommands::ProgramFusesFirst() {
    TMainWindow& w = window_;
    TISPProgrammer& programmer = *w.Programmer;
    if (programmer.HardwareName == "MORVEX UPDI" && programmer.DeviceLocked) {
        w.FailOp("AutoProgram: Cannot Program Fuses First on Locked Device", "Erase must be done first");
        return false;
    }
    // New fuse values take effect only after a reset, so the target is restarted and
    // connected again also when the programming failed half way.
    std::exception_ptr failure;
    try {
        w.FuseCommands->ProgramFusesExecute();
    } catch (const ESwapAccepted&) {
        // The programmer is about to be replaced: there is nothing to restart.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    programmer.RunTarget();
    HoldSession(false);
    programmer.SpeedSearchPending = true;
    programmer.ConnectTarget();
    HoldSession(true);
    programmer.SpeedSearchPending = false;
    if (failure) std::rethrow_exception(failure);
    return true;
}

bool TAutoProgramCommands::ProgramUnlessEmpty(int item) {
    const TEmptyImageStop stop = EmptyImageStop(item);
    if (window_.Image(stop.Memory).GetLastUsedAddress() != -1) return true;
    window_.FailOp(stop.Message, stop.Hint);
    return false;
}

bool TAutoProgramCommands::RunSteps(const TAutoProgramChecks& checks) {
    TMainWindow& w = window_;
    const auto checked = [&checks](int item) { return checks[static_cast<std::size_t>(item)]; };
    // A step that ended red has reported why; the run stops there.
    const auto perform = [&w](std::initializer_list<const char*> actions) {
        for (const char* action : actions)
            if (!EndsGreen(w, [&w, action] { w.Perform(action); })) return false;
        return true;
    };
    const auto fuses = [&w](void (TFuseCommands::*command)()) {
        return EndsGreen(w, [&w, command] { (w.FuseCommands->*command)(); });
    };
    if (checked(apReadEEPROM) && !perform({"ReadEEPROM"})) return false;
    if (checked(apErase) && !perform({"DeviceErase"})) return false;
    if (checked(apCalibration)) {
        bool copied = false;
        if (!EndsGreen(w, [&w, &copied] { copied = w.FuseCommands->CopyCalibrationBytes(); }) || !copied) return false;
        w.ShowTab(w.Tab(TMemory::Flash));
    }
    if (checked(apSerialNumber)) {
        if (const std::string refusal = IncrementSerialNumber(w); !refusal.empty()) {
            w.FailOp(refusal);
            return false;
        }
    }
    if (checked(apProgramFlash) && !(ProgramUnlessEmpty(apProgramFlash) && perform({"ProgramFlash"}))) return false;
    if (checked(apVerifyFlash) && !perform({"VerifyFlash"})) return false;
    if (checked(apProgramEEPROM) && !(ProgramUnlessEmpty(apProgramEEPROM) && perform({"ProgramEEPROM"}))) return false;
    if (checked(apVerifyEEPROM) && !perform({"Verifyeeprom"})) return false;
    if (checked(apUserRow) && !(ProgramUnlessEmpty(apUserRow) && perform({"ProgramUser", "VerifyUser"}))) return false;
    if (checked(apBootRow) && !(ProgramUnlessEmpty(apBootRow) && perform({"ProgramBootrow", "VerifyBootrow"})))
        return false;
    if (checked(apProgramFuses) && !fuses(&TFuseCommands::ProgramFusesExecute)) return false;
    if (checked(apLockBits) && !fuses(&TFuseCommands::ProgramLockbitsExecute)) return false;
    if (checked(apRun) && !perform({"DeviceRun"})) return false;
    return true;
}

}  // namespace telvari
