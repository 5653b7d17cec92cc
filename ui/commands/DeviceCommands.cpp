#include <QAction>
#include <QTabWidget>

#include "programmers/protocol/Hardware.h"
#include "ui/window/MainWindow.h"

namespace telvari {

namespace {

// Feature elements that decide whether the 12 V entry applies.
constexpr unsigned HighVoltageUpdi = 39;
constexpr unsigned HighVoltageTpi = 43;
constexpr unsigned TinyHighVoltage = 27;

// Runs at the end of a memory command, also when the programmer call raised.
class TFinally {
public:
    explicit TFinally(std::function<void()> done) : done_(std::move(done)) {}
    ~TFinally() { done_(); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    std::function<void()> done_;
};

}  // namespace

void TMainWindow::RunMemoryCommand(TMemory memory, const std::function<void()>& call) {
    const TFinally after([this, memory] {
        // Through the enabled rules: inside a larger command no unlock follows to
        // bring the Abort button back between its steps.
        SetAbortEnabled(true);
        RepaintView(memory);
        ShowTab(Tab(memory));
    });
    call();
}

void TMainWindow::ReadMemoryCommand(TMemory memory, const char* caption, const std::function<void()>& call) {
    // The image is emptied first, so that a read that stops part way leaves none
    // of the bytes it held before; a named memory then no longer holds its file,
    // and only a complete read is captioned as read data.
    ClearView(memory);
    bool complete = false;
    const TFinally named([this, memory, caption, &complete] {
        if (!caption) return;
        Image(memory).FileName.clear();
        SetCaptionInfo(complete ? caption : "");
    });
    RunMemoryCommand(memory, call);
    complete = true;
}

void TMainWindow::DeviceCommands() {
    const auto device = [this]() -> const TDevice* { return Project ? Project->Device : nullptr; };
    const auto flashSize = [device] { return device() ? device()->FlashSize : 0; };
    const auto eepromSize = [device] { return device() ? device()->EepromSize : 0; };
    const auto updi = [this] { return Programmer && Programmer->HardwareName == "MORVEX UPDI"; };
    const auto operate = [this] { return CanOperate(); };

    OnTriggered("DeviceErase", [this] {
        if (!Programmer) return;
        StartOp("Erase: Erasing Device", "");
        Programmer->ChipErase();
        EndOp("Erase: Complete", " ");
    });
    OnTriggered("ProgramFlash", [this, flashSize] {
        if (flashSize() <= 0 || !Programmer) return;
        StartProgressOp("Flash: Programming");
        if (Project->Flash.GetLastUsedAddress() == -1) {
            FailOp("Flash Buffer is Empty",
                   "The flash buffer contains all FFh values and this is the default state of an erased AVR");
            RepaintView(TMemory::Flash);
            return;
        }
        SetAbortEnabled(false);
        RunMemoryCommand(TMemory::Flash, [this] { Programmer->ProgramFlash(Project->Flash); });
        EndOp("Flash: Programming Complete", " ");
    });
    OnTriggered("ReadFlash", [this] {
        if (!Programmer) return;
        StartProgressOp("Flash: Reading");
        ReadMemoryCommand(TMemory::Flash, "Flash: Read Data ", [this] { Programmer->ReadFlash(Project->Flash); });
        EndOp("Flash: Read Complete", " ");
    });
    OnTriggered("VerifyFlash", [this, flashSize] {
        if (flashSize() <= 0 || !Programmer) return;
        StartProgressOp("Flash: Verifying");
        RunMemoryCommand(TMemory::Flash, [this] { Programmer->VerifyFlash(Project->Flash, true); });
        EndOp("Flash: Verify Complete", " ");
    });
    OnTriggered("ProgramEEPROM", [this, eepromSize] {
        if (eepromSize() <= 0 || !Programmer) return;
        StartProgressOp("EEPROM: Programming");
        RunMemoryCommand(TMemory::EEPROM, [this] { Programmer->ProgramEEPROM(Project->EEPROM); });
        EndOp("EEPROM: Programming Complete", " ");
    });
    OnTriggered("ReadEEPROM", [this, eepromSize] {
        if (eepromSize() <= 0 || !Programmer) return;
        StartProgressOp("EEPROM: Reading");
        ReadMemoryCommand(TMemory::EEPROM, "EEPROM: Read Data", [this] { Programmer->ReadEEPROM(Project->EEPROM); });
        EndOp("EEPROM: Read Complete", " ");
    });
    OnTriggered("Verifyeeprom", [this, eepromSize] {
        if (eepromSize() <= 0 || !Programmer) return;
        StartProgressOp("EEPROM: Verifying");
        RunMemoryCommand(TMemory::EEPROM, [this] { Programmer->VerifyEEPROM(Project->EEPROM, true); });
        EndOp("EEPROM: Verify Complete", " ");
    });
    const auto userRowReady = [this, eepromSize, updi] { return eepromSize() >= 1 && updi() && Programmer; };
    OnTriggered("ProgramUser", [this, userRowReady] {
        if (!userRowReady()) return;
        StartProgressOp("User Row: Programming");
        if (Project->UserRow.GetLastUsedAddress() == -1) {
            FailOp("User Buffer is Empty",
                   "The User buffer contains all FFh values and this is the default state of an erased AVR");
            RepaintView(TMemory::UserRow);
            return;
        }
        SetAbortEnabled(false);
        RunMemoryCommand(TMemory::UserRow, [this] { Programmer->ProgramUserRow(Project->UserRow); });
        EndOp("User Row: Programming Complete", " ");
    });
    OnTriggered("ReadUser", [this, userRowReady] {
        if (!userRowReady()) return;
        StartProgressOp("User Row: Reading");
        SetAbortEnabled(false);
        ReadMemoryCommand(TMemory::UserRow, nullptr, [this] { Programmer->ReadUserRow(Project->UserRow); });
        EndOp("User Row: Read Complete", " ");
    });
    OnTriggered("VerifyUser", [this, userRowReady] {
        if (!userRowReady()) return;
        StartProgressOp("User Row: Verify");
        SetAbortEnabled(false);
        RunMemoryCommand(TMemory::UserRow, [this] { Programmer->VerifyUserRow(Project->UserRow); });
        EndOp("User Row: Verify Complete", " ");
    });
    OnTriggered("ProgramBootrow", [this] {
        if (!Project || Project->BootRow.GetSize() == 0 || !Programmer) return;
        StartProgressOp("Bootrow: Programming");
        RunMemoryCommand(TMemory::BootRow, [this] { Programmer->ProgramBootRow(Project->BootRow); });
        EndOp("Bootrow: Programming Complete", " ");
    });
    const auto bootRowReady = [this, updi] { return Project && Project->BootRow.GetSize() > 0 && updi() && Programmer; };
    OnTriggered("readbootrow", [this, bootRowReady] {
        if (!bootRowReady()) return;
        StartProgressOp("BootRow: Read");
        SetAbortEnabled(false);
        ReadMemoryCommand(TMemory::BootRow, nullptr, [this] { Programmer->ReadBootRow(Project->BootRow); });
        EndOp("BootRow: Read Complete", " ");
    });
    OnTriggered("VerifyBootrow", [this, bootRowReady] {
        if (!bootRowReady()) return;
        StartProgressOp("BootRow: Verify");
        SetAbortEnabled(false);
        RunMemoryCommand(TMemory::BootRow, [this] { Programmer->VerifyBootRow(Project->BootRow); });
        EndOp("BootRow: Verify Complete", " ");
    });
    OnTriggered("FullVerifyFlash", [this, flashSize] {
        if (flashSize() <= 0 || !Programmer) return;
        StartProgressOp("Flash: Full Verifying");
        RunMemoryCommand(TMemory::Flash, [this] { Programmer->VerifyFlash(Project->Flash, true); });
        EndOp("Flash: Full Verify Complete", "");
    });
    OnTriggered("FullVerifyEEPROM", [this, eepromSize] {
        if (eepromSize() <= 0 || !Programmer) return;
        StartProgressOp("EEPROM: Full Verifying");
        RunMemoryCommand(TMemory::EEPROM, [this] { Programmer->VerifyEEPROM(Project->EEPROM, true); });
        EndOp("EEPROM: Full Verify Complete", "");
    });
    OnTriggered("DeviceRun", [this] {
        StartOp("Putting target in run mode", "");
        if (Programmer) Programmer->RunTarget();
        EndOp("Run Mode: Operation Complete", " ");
    });
    OnTriggered("ResetTarget", [this] {
        StartOp("Resetting Target", "");
        if (Programmer) Programmer->ResetTarget();
        EndOp("Target Reset: Operation Complete", "");
    });
    OnTriggered("ClearFlashBuffer", [this] { ClearView(TMemory::Flash); });
    OnTriggered("ClearEEPROMBuffer", [this] { ClearView(TMemory::EEPROM); });
    OnTriggered("ClearUserBuffer", [this] { ClearView(TMemory::UserRow); });
    OnTriggered("Action12v", [this] {
        if (!Programmer) return;
        Programmer->Pulse12V = !Programmer->Pulse12V;
        Settings->SetValue(Programmer->HardwareName, "PULSE12V", Programmer->Pulse12V, 1);
    });

    for (const char* name : {"DeviceErase", "ProgramFlash", "ReadFlash", "VerifyFlash", "DeviceRun", "AutoProgram",
                             "Quickfind", "ResetTarget", "ClearUserBuffer"})
        SetEnabledRule(name, operate);
    const auto tabAnd = [this](TMemory memory) { return [this, memory] { return TabEnabled(Tab(memory)) && CanOperate(); }; };
    for (const char* name : {"ProgramEEPROM", "Verifyeeprom"}) SetEnabledRule(name, tabAnd(TMemory::EEPROM));
    for (const char* name : {"ProgramUser", "ReadUser", "VerifyUser"}) SetEnabledRule(name, tabAnd(TMemory::UserRow));
    for (const char* name : {"ProgramBootrow", "readbootrow", "VerifyBootrow"})
        SetEnabledRule(name, tabAnd(TMemory::BootRow));
    SetEnabledRule("ReadEEPROM", [this, eepromSize] { return eepromSize() != 0 && CanOperate(); });
    SetEnabledRule("ClearFlashBuffer", [this, flashSize] { return flashSize() != 0 && CanOperate(); });
    SetEnabledRule("ClearEEPROMBuffer", [this, eepromSize] { return eepromSize() != 0 && CanOperate(); });
    SetEnabledRule("Action12v", [this, device] {
        // Switching the entry mode in the middle of an operation would change it under the driver.
        if (!CanOperate() || !Programmer->Has12VGenerator || !device()) return false;
        const std::string& kind = Programmer->HardwareName;
        if (kind != "MORVEX UPDI" && kind != "MORVEX TPI") return false;
        const std::uint16_t mask = Programmer->GetHardwareId();
        const TDevice& d = *device();
        return d.HasFeature(mask, HighVoltageUpdi) || d.HasFeature(mask, HighVoltageTpi) ||
               (d.Name.find("ATtiny") != std::string::npos && d.HasFeature(mask, TinyHighVoltage));
    });
    SetCheckedRule("Action12v", [this] { return Programmer && Programmer->Pulse12V && Programmer->Has12VGenerator; });

    // View commands: bring a tab to front; checked while it is.
    const std::pair<const char*, QWidget*> views[] = {{"ViewFlash", Tab(TMemory::Flash)},
                                                      {"ViewEEPROM", Tab(TMemory::EEPROM)},
                                                      {"viewUser", Tab(TMemory::UserRow)},
                                                      {"ViewStatus", statusTab_}};
    for (const auto& [name, tab] : views) {
        QWidget* page = tab;
        OnTriggered(name, [this, page] { ShowTab(page); });
        SetEnabledRule(name, [this, page] { return TabEnabled(page); });
        SetCheckedRule(name, [this, page] { return tabs_->currentWidget() == page; });
    }
    OnTriggered("ViewFuses", [this] { tabs_->setCurrentWidget(fuseTab_); });
    SetCheckedRule("ViewFuses", [this] { return tabs_->currentWidget() == fuseTab_; });
}

}  // namespace telvari
