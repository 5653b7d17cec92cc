/*
 * Frames every programmer operation: StartOp locks the window and starts the clock, and EndOp or
 * FailOp reports the outcome and unlocks, at once or when the last hold ends. The operations run
 * on the window's own thread, so status and progress calls pump the event loop in between. An
 * Abort click handled there sets AbortRequested, which CheckAbort turns into an exception that
 * unwinds the operation. The elapsed time is collected in OpSeconds and, across the steps of an
 * auto program run, in TotalSeconds.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "core/Exceptions.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/timing/Clock.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

// Milliseconds, never 0: a StartTick of 0 means that no operation has started.
std::uint32_t TickCount() { return static_cast<std::uint32_t>(Clock().NowMicroseconds() / 1000) | 1u; }

// Pads to at least two digits and never cuts: 5 gives "05" and 120 gives "120".
std::string TwoDigits(std::uint32_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

// Refreshes the actions on every call but signals only a real change, so a StartOp inside a busy
// window does not notify the listeners again.
void TMainWindow::SetBusy(bool value) {
    const bool changed = busy_ != value;
    busy_ = value;
    UpdateActions();
    if (changed) emit BusyChanged(value);
}

// Applies the current state at once and then follows BusyChanged. The end of an operation enables
// the control unconditionally, so this does not suit one that has other reasons to be disabled.
void TMainWindow::LockWhileBusy(QWidget* control) {
    const auto follow = [control](bool busy) {
        // A focused control that is disabled passes the focus on, and a scrolling
        // page jumps to the widget that takes it; its parent holds it instead.
        if (busy && control->hasFocus() && control->parentWidget()) control->parentWidget()->setFocus();
        control->setEnabled(!busy);
    };
    follow(busy_);
    connect(this, &TMainWindow::BusyChanged, control, follow);
}

bool TMainWindow::CanOperate() { return !busy_ && Programmer != nullptr; }

void TMainWindow::ShowLamp(const QString& fileName) {
    lampName_ = fileName;
    // A missing picture leaves the lamp empty; the status line still tells the state.
    const QPixmap picture(QDir(QCoreApplication::applicationDirPath()).filePath("graphics/" + fileName));
    statusImage_->setPixmap(picture);
}

// Bit 1 of flags means success, 2 running and 4 failure; with none of them the lamp keeps its
// picture. The text ends at the first carriage return, and an exclamation mark splits off a detail
// for the log. "Failed!No reply\rRetry" shows "Failed" in the label and logs "Failed - No reply".
void TMainWindow::SetStatusMessage(const std::string& msg, std::uint8_t flags, const std::string& hint) {
    std::string text = msg.substr(0, msg.find('\r'));
    std::string detail;
    if (const auto bang = text.find('!'); bang != std::string::npos) {
        detail = text.substr(bang + 1);
        text.erase(bang);
    }
    if (flags & 1) {
        ShowLamp("greenled1.jpg");
    } else if (flags & 2) {
        ShowLamp("orangeled1.jpg");
    } else if (flags & 4) {
        ShowLamp("redled1.jpg");
        QApplication::beep();
    }
    const bool hourglass = (flags & 2) != 0;
    // Qt keeps override cursors on a stack, so waitCursor_ makes sure that a series of running
    // messages pushes one cursor and the next other message pops it.
    if (hourglass != waitCursor_) {
        if (hourglass)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        waitCursor_ = hourglass;
    }
    StatusText = text;
    statusLabel_->setText(QString::fromStdString(text));
    statusLabel_->setToolTip(QString::fromStdString(text));
    // An empty hint leaves the old one standing; callers pass a single space to replace it.
    if (!hint.empty()) hintLabel_->setText(QString::fromStdString("HINT: " + hint));
    if (!text.empty()) {
        statusList_->AddLine(QString::fromStdString(detail.empty() ? text : text + " - " + detail));
    }
    // Paints the new state, except after a failure. Other handlers can run inside this call, which
    // is why StartOp sets busy first.
    if (!(flags & 4)) QCoreApplication::processEvents();
}

void TMainWindow::SetSelectorsEnabled(bool enabled) {
    deviceSelector_->setEnabled(enabled);
    hardwareSelector_->setEnabled(enabled);
    usbConnection_->setEnabled(enabled);
    // The setup button also depends on its action, which is disabled while busy, so busy has to be
    // cleared before the selectors are enabled.
    setupButton_->setEnabled(enabled && Action("ProgrammerOptions")->isEnabled());
}

// Locks before the first event is pumped; otherwise a click waiting in the queue could start a
// second command inside this one.
void TMainWindow::StartOp(const std::string& msg, const std::string& hint) {
    SetBusy(true);
    SetStatusMessage(msg, 2, hint);
    SetSelectorsEnabled(false);
    QCoreApplication::processEvents();
    // Within an auto program run the request is kept, so an abort made in one step still stops the
    // next.
    if (!AutoProgramRunning) AbortRequested = false;
    resetButton_->setText("Abort");
    StartTick = TickCount();
    QCoreApplication::processEvents();
}

void TMainWindow::StartProgressOp(const std::string& msg) {
    StartOp(msg, "");
    // Shows an empty bar until UpdateProgress supplies the real total. A maximum of 0 would turn
    // it into Qt's busy animation.
    progressBar_->setMaximum(1);
    progressBar_->setValue(0);
    QCoreApplication::processEvents();
}

void TMainWindow::Unlock() {
    resetButton_->setText("Reset");
    SetBusy(false);
    SetSelectorsEnabled(true);
}

// Closes the operation and books its time. Two auto program steps of 3 and 4 seconds each show
// their own time and leave TotalSeconds at 7, which a later EndOp with ShowTotalTime set prints as
// 00:07. An empty message books the time without reporting.
void TMainWindow::EndOp(const std::string& msg, const std::string& hint) {
    if (!AutoProgramRunning) AbortRequested = false;
    progressBar_->setValue(0);
    // A larger command still runs: its inner steps report but keep the window locked.
    if (holds_ > 0)
        unlockDeferred_ = true;
    else
        Unlock();
    // Unsigned subtraction stays right across one wrap of the tick counter. Without a StartOp,
    // StartTick is 0 and nothing is added.
    if (StartTick != 0) OpSeconds += (TickCount() - StartTick) / 1000;
    StartTick = 0;
    std::uint32_t seconds = OpSeconds;
    if (ShowTotalTime) {
        seconds = TotalSeconds;
        TotalSeconds = 0;
    }
    if (!msg.empty()) SetStatusMessage(msg + " - " + TwoDigits(seconds / 60) + ":" + TwoDigits(seconds % 60), 1, hint);
    if (AutoProgramRunning)
        TotalSeconds += OpSeconds;
    else
        OpSeconds = 0;
    if (TotalSeconds > 0) OpSeconds = 0;
}

void TMainWindow::FailOp(const std::string& msg, const std::string& hint) {
    ++failedOps_;
    // Ends the operation without a success message, so that the failure text is the last one
    // shown. The status call after it also takes the wait cursor away before the message box
    // appears.
    EndOp("", "");
    SetStatusMessage(msg, 4, hint);
    if (ViewOption(TViewOption::PopUpWarnings) && Programmer) {
        // The failure signal is a courtesy of the programmer; a programmer that cannot
        // give it must not keep the operator from reading the failure.
        try {
            Programmer->ErrorSignalOn();
        } catch (const std::exception&) {
        }
        prompter_.ShowMessage(TMessageIcon::Information, QString::fromStdString(msg));
        try {
            Programmer->ErrorSignalOff();
        } catch (const std::exception&) {
        }
    }
}

TMainWindow::THold::THold(TMainWindow& window) : window_(window) { ++window_.holds_; }

// The last hold carries out the unlock that EndOp put off. The flag is cleared first, because
// Unlock notifies listeners that may start something new.
TMainWindow::THold::~THold() {
    if (--window_.holds_ == 0 && window_.unlockDeferred_) {
        window_.unlockDeferred_ = false;
        window_.Unlock();
    }
}

// Keeps the window busy for a whole command, with Abort unavailable. Inside an operation that is
// already running it only adds a hold and leaves Abort as it was.
TMainWindow::TBusyHold::TBusyHold(TMainWindow& window) : window_(window), hold_(window), madeBusy_(!window.busy_) {
    if (!madeBusy_) return;
    window_.abortEnabled_ = false;
    window_.SetBusy(true);
}

// This body runs before the member hold_ is destroyed, so the deferred unlock is already noted
// when that hold counts down. The unlock then refreshes the actions with the restored
// abortEnabled_.
TMainWindow::TBusyHold::~TBusyHold() {
    if (!madeBusy_) return;
    window_.abortEnabled_ = true;
    // The last hold to end, this one or the command's, unlocks.
    window_.unlockDeferred_ = true;
}

void TMainWindow::SetAbortEnabled(bool enabled) {
    abortEnabled_ = enabled;
    UpdateActions();
}

// A position or total of -1 leaves the bar alone but still pumps events and checks for an abort,
// so long loops can call it merely to stay responsive.
void TMainWindow::UpdateProgress(int position, int total) {
    if (position != -1 && total != -1) {
        if (position != 0) {
            if (progressPacer_.Due(position, total)) {
                // The maximum goes first, because QProgressBar ignores a value outside its range:
                // after StartProgressOp the range ends at 1, and a position of 50 would be
                // dropped.
                progressBar_->setMaximum(total);
                // QProgressBar::setValue repaints at once whenever the value it
                // shows changes, so a repaint of our own would only paint it twice.
                progressBar_->setValue(position);
            }
        } else {
            progressBar_->setValue(0);
        }
    }
    QCoreApplication::processEvents();
    // Has to follow the event pump, where the click that requests the abort is handled.
    CheckAbort();
}

void TMainWindow::CheckAbort() {
    // Leaves the request set; outside an auto program run the next EndOp or StartOp clears it.
    if (AbortRequested) throw EAbortOp("Operation Aborted");
}

void TMainWindow::BeginAutoProgramRun() {
    AutoProgramRunning = true;
    ShowTotalTime = false;
    // A run that failed never showed its total; the seconds it summed are not this run's.
    TotalSeconds = 0;
    // Cleared here because StartOp and EndOp leave the request alone while AutoProgramRunning is
    // set.
    AbortRequested = false;
}

// Serves both faces of the button. During an operation it runs from inside that operation's event
// pump, so it just records the request and returns; the operation stops at its next CheckAbort.
// When idle it performs a reset.
void TMainWindow::ResetButtonClick() {
    if (busy_) {
        if (prompter_.AskYesNo(TMessageIcon::Information,
                               "Are you sure you want to cancel the operation?\rOn slow ISP Speeds this may take "
                               "some time to stop"))
            AbortRequested = true;
        return;
    }
    const bool updi = Programmer && Programmer->HardwareName == "MORVEX UPDI";
    StartOp(updi ? "Reset: Resetting UPDI" : "Reset: Resetting ISP", " ");
    SessionHeld = false;
    ReconnectBeforeAutoProgram = false;
    if (!Programmer) {
        // StartOp has already locked the window, so this exit must go through FailOp to unlock it.
        FailOp("Reset: No Programmer Selected", "Choose a programmer and a device in the tool bar");
        return;
    }
    Programmer->InAutoProgram = false;
    ProgrammerGlobals().UsbSerials[0].clear();
    Programmer->OpenProgrammer();
    std::string sig;
    Programmer->ConnectTargetEx(true, sig);
    // Also ends the operation begun above, since it calls EndOp on every path.
    ReportDetectedDevice(sig, TReportHint::Reset);
}

// Picks the hint from the occasion and the programmer, then closes the running operation. Swap
// takes precedence over the programmer's kind. Without a programmer kind is empty, so the branches
// that dereference Programmer are not entered.
void TMainWindow::ReportDetectedDevice(const std::string& sig, TReportHint variant) {
    const std::string kind = Programmer ? Programmer->HardwareName : "";
    const std::string check = "If the device signatures are incorrect please first check the speed in setup screen";
    const std::string speed = std::to_string(ProgrammerGlobals().SckSlowdown);
    std::string hint = " ";
    if (variant == TReportHint::Swap) {
        hint = check;
    } else if (kind == "MORVEX UPDI") {
        hint = Programmer->Pulse12V ? "12V Entry Set" : "Normal UPDI entry set not 12V";
    } else if (kind == "MORVEX ISP") {
        if (variant == TReportHint::Startup) hint = check + "  Speed Set To " + speed;
        if (variant == TReportHint::Reset) hint = check + " - Speed Set To " + speed;
        if (variant == TReportHint::DeviceChange) hint = check;
    }
    EndOp("ISP Initialized; Detected Device: " + DeviceNameFromSignature(sig) + " with Signature: " + sig, hint);
}

void TMainWindow::ClearStatus() { statusList_->clear(); }

// Cuts the middle out and puts "(...)" there. With 20 characters and a limit of 10, excess is 10
// and start is 2, so 15 characters from index 1 give way to 5: "abcdefghijklmnopqrst" becomes
// "a(...)qrst". Below a limit of 5 the result is still the five-character mark.
std::string TMainWindow::ShortenText(const std::string& text, int maxLen) {
    const int length = static_cast<int>(text.size());
    if (length <= maxLen) return text;
    const int excess = length - maxLen;
    // Very small limits would start the cut before the text; it then starts at the front.
    const int start = std::max(length / 2 - excess / 2 - 3, 1);
    std::string result = text;
    result.replace(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(excess + 5), "(...)");
    return result;
}

}  // namespace telvari
