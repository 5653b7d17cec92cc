#include "ui/commands/PlugAndProgCommands.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <algorithm>
#include <exception>
#include <string>

#include "core/Exceptions.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/timing/Clock.h"
#include "ui/commands/AutoProgramCommands.h"
#include "ui/commands/FileCommands.h"
#include "ui/commands/FuseCommands.h"
#include "ui/dialogs/AutoProgramDialog.h"
#include "ui/dialogs/PlugAndProgForm.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/MainWindow.h"

namespace telvari {

namespace {

constexpr const char* Prefix = "Plug and Prog: ";

// A step that ended red without raising, with the status it ended on; the cycle
// treats it as an error so that no board is programmed past it.
struct TStepRefused {
    std::string Message;
};

// Every way out of a board's cycle leaves the session and the window as they are
// between boards.
class TCycleRelease {
public:
    explicit TCycleRelease(TMainWindow& window) : window_(window) {}
    ~TCycleRelease() {
        window_.SessionHeld = false;
        if (window_.Programmer) window_.Programmer->InAutoProgram = false;
        window_.SetAbortEnabled(true);
        window_.AutoProgramRunning = false;
        window_.SerialIncremented = false;
        window_.ShowTotalTime = true;
    }
    TCycleRelease(const TCycleRelease&) = delete;
    TCycleRelease& operator=(const TCycleRelease&) = delete;

private:
    TMainWindow& window_;
};

}  // namespace

TPlugAndProgCommands::TPlugAndProgCommands(TMainWindow& window)
    : QObject(&window), window_(window) {
    window.OnTriggered("PlugAndProgram", [this] { PlugandProgramMode1Click(); });
    // While the mode waits for a board the window is idle, so only the hidden form
    // tells that the loop is still running; a second loop inside it would share it.
    window.SetEnabledRule("PlugAndProgram", [this] { return window_.CanOperate() && !Running(); });
}

bool TPlugAndProgCommands::Running() const { return form_ && form_->isVisible(); }

TPlugnprog* TPlugAndProgCommands::Form() {
    if (!form_) form_ = new TPlugnprog(&window_);
    return form_;
}

void TPlugAndProgCommands::TellOmission(const TAutoProgramChecks& steps) {
    const TAutoProgramReport omission = PlugAndProgOmission(steps);
    if (omission.Message.empty() || omission.Message == omissionTold_) return;
    omissionTold_ = omission.Message;
    window_.SetStatusMessage(Prefix + omission.Message, 2, omission.Hint);
}

bool TPlugAndProgCommands::Cancelled() const { return form_->ModalResult == TPlugnprog::mrCancel; }

bool TPlugAndProgCommands::TargetPresent() {
    TISPProgrammer& programmer = *window_.Programmer;
    try {
        return programmer.TargetPresent();
    } catch (const EAbortOp&) {
        throw;
    } catch (const Exception&) {
        // The programmer no longer answers: pulled out, or plugged in again, which
        // makes it a new device the old link cannot reach. Opened again, the mode
        // goes on; a programmer that cannot be opened ends it with the reason.
        programmer.OpenProgrammer();
        return programmer.TargetPresent();
    }
}

void TPlugAndProgCommands::WaitWhilePresent(bool present) {
    while (TargetPresent() == present && !Cancelled()) {
        QCoreApplication::processEvents();
        form_->Operation->clear();
    }
}

void TPlugAndProgCommands::PlugandProgramMode1Click() {
    TMainWindow& w = window_;
    if (!w.Programmer) return;
    // The form must not outlive the mode, also when an error leaves it through the
    // central handler.
    struct THide {
        TPlugnprog& Form;
        ~THide() {
            Form.ModalResult = TPlugnprog::mrNone;
            Form.hide();
        }
    } hide{*Form()};
    form_->DeviceID->setText(w.ConnectionSelector()->currentText());
    form_->ModalResult = TPlugnprog::mrRunning;
    form_->show();
    w.StartOp("Prug and Prog Mode");
    // Steps that could not make a board right are refused before the first board.
    // With none stored, each board asks for them.
    omissionTold_.clear();
    const TAutoProgramChecks stored = LoadAutoProgramOptionsByVersion(*w.Settings);
    if (std::ranges::any_of(stored, [](bool checked) { return checked; })) {
        const TAutoProgramChecks steps = AutoProgramSteps(stored, *w.Project->Device, w.Programmer->GetHardwareId());
        if (!AdmitSteps(w, PlugAndProgSteps(steps), Prefix)) return;
        TellOmission(steps);
    }
    // Target voltage is read through the programmer, which the last command may
    // have closed.
    if (!w.Programmer->IsOpen) w.Programmer->OpenProgrammer();
    for (;;) {
        if (Cancelled()) {
            w.ShowTotalTime = false;
            return;
        }
        w.SetAbortEnabled(false);
        if (TargetPresent() && !Cancelled()) {
            form_->Label1->setText("Unplug ISP cable to program a target");
            WaitWhilePresent(true);
        }
        form_->Label1->setText("Waiting for Target Board");
        WaitWhilePresent(false);
        if (Cancelled()) {
            w.FailOp("Plug and Prog: Aborted!");
            w.SetAbortEnabled(true);
            return;
        }
        if (!ProgramBoard()) return;
    }
}

bool TPlugAndProgCommands::ProgramBoard() {
    TMainWindow& w = window_;
    std::string failure;
    std::string hint;
    bool failed = false;
    bool numbered = false;
    {
        TCycleRelease release(w);
        w.SessionHeld = true;
        w.Programmer->InAutoProgram = false;
        w.BeginAutoProgramRun();
        w.StartOp("Auto Programming Device");
        form_->Label1->setText("Voltage Detected, Delay...");
        form_->repaint();
        Clock().WaitMicroseconds(std::int64_t{ProgrammerGlobals().PlugAndProgDelay} * 1000);
        form_->Label1->setText("Programming in progress");
        QCoreApplication::processEvents();

        TAutoProgramDialog dialog(w.Prompter(), &w);
        dialog.SetChecks(LoadAutoProgramOptionsByVersion(*w.Settings));
        ++w.DevicesProgrammed;
        const TAutoProgramChecks chosen = ChooseAutoProgramSteps(w, dialog);
        const TAutoProgramChecks checks = PlugAndProgSteps(chosen);
        // Steps first chosen for this board may be ones no board can be made right with.
        const TAutoProgramReport refusal = RunRefusal(w, checks);
        // A file that raises while reloading is not a board's fault: it ends the mode
        // through the window's own error handling. One that loads badly ends it here.
        if (!refusal.Message.empty()) {
            failed = true;
            failure = refusal.Message;
            hint = refusal.Hint;
        } else if (checks[apReloadFiles] && !w.FileCommands->ReloadFiles({TMemoryKind::Flash, TMemoryKind::EEPROM})) {
            failed = true;
            failure = w.StatusText;
        } else {
            TellOmission(chosen);
            try {
                RunSteps(checks);
            } catch (const std::exception& e) {
                failed = true;
                failure = e.what();
            } catch (const TStepRefused& refused) {
                failed = true;
                failure = refused.Message;
            }
        }
        if (failed) {
            form_->hide();
            form_->ModalResult = TPlugnprog::mrCancel;
            TakeBackSerialNumber(w);
        }
        numbered = w.SerialIncremented;
    }
    if (failed) {
        w.FailOp(Prefix + failure, hint);
        return false;
    }
    // The board is good: its number is kept before the next board is asked for.
    if (numbered && !KeepSerialCount(w)) return false;
    w.EndOp("Auto Program: Complete (" + std::to_string(w.DevicesProgrammed) + " devices programmed this session");
    return true;
}

void TPlugAndProgCommands::Step(const char* text, const std::function<std::string()>& body) {
    form_->Operation->setText(text);
    std::string refusal;
    if (!EndsGreen(window_, [&refusal, &body] { refusal = body(); })) throw TStepRefused{window_.StatusText};
    if (!refusal.empty()) throw TStepRefused{refusal};
}

void TPlugAndProgCommands::RunSteps(const TAutoProgramChecks& checks) {
    TMainWindow& w = window_;
    const auto checked = [&checks](int item) { return checks[static_cast<std::size_t>(item)]; };
    const auto perform = [&w](const char* action) {
        return [&w, action] {
            w.Perform(action);
            return std::string();
        };
    };
    const auto fuses = [&w](void (TFuseCommands::*command)()) {
        return [&w, command] {
            (w.FuseCommands->*command)();
            return std::string();
        };
    };
    if (checked(apFusesFirst)) Step("Programming Fuses", fuses(&TFuseCommands::ProgramFusesExecute));
    if (checked(apReadEEPROM)) Step("Reading EEPROM", perform("ReadEEPROM"));
    if (checked(apErase)) Step("Erasing Device", perform("DeviceErase"));
    QCoreApplication::processEvents();
    if (checked(apCalibration)) {
        // A location that cannot take the bytes ends the step red.
        Step("Reading Calibration Bytes", [&w] {
            w.FuseCommands->CopyCalibrationBytes();
            return std::string();
        });
        w.ShowTab(w.Tab(TMemory::Flash));
    }
    if (checked(apSerialNumber)) Step("Increment Serial Number", [&w] { return IncrementSerialNumber(w); });
    const struct {
        int Item;
        const char* Text;
        const char* Action;
    } commands[] = {
        {apProgramFlash, "Programming Flash", "ProgramFlash"},
        {apVerifyFlash, "Verifying Flash", "VerifyFlash"},
        {apProgramEEPROM, "Programming EEPROM", "ProgramEEPROM"},
        {apVerifyEEPROM, "Verifying EEPROM", "Verifyeeprom"},
    };
    for (const auto& c : commands)
        if (checked(c.Item)) Step(c.Text, perform(c.Action));
    if (checked(apProgramFuses)) Step("Programming Fuses", fuses(&TFuseCommands::ProgramFusesExecute));
    if (checked(apLockBits)) Step("Programming Lockbits", fuses(&TFuseCommands::ProgramLockbitsExecute));
    if (checked(apRun)) Step("Setting Run Mode", perform("DeviceRun"));
    w.CheckAbort();
}

}  // namespace telvari
