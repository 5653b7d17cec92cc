#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "app/AutoProgramOptions.h"

namespace telvari {

class TAutoProgramDialog;
class TMainWindow;

// What auto program and plug-and-program share when they work on a board.

// Runs one step of a board's run; false when it ended red. A step reports its
// failure either by raising or by a red status of its own (an empty image, a file
// that would not load). An abort the operator confirmed before or during the step,
// also between its operations, raises.
bool EndsGreen(TMainWindow& window, const std::function<void()>& step);
// The steps a run performs on the selected device: the stored options, or, when
// none is stored, what the operator chooses in the options dialog; in both cases
// only the steps the device offers.
TAutoProgramChecks ChooseAutoProgramSteps(TMainWindow& window, TAutoProgramDialog& dialog);
// Disables, and unchecks, the items the device lacks with the current kind.
void OfferDeviceItems(TMainWindow& window, TAutoProgramDialog& dialog);
// Writes the next serial number into its image. The reason, also shown to the
// operator, when the number could not be written; empty when it was.
std::string IncrementSerialNumber(TMainWindow& window);
// Why a run may not start with the steps it would perform; an empty Message
// when it may. A UPDI pin setting the run would write unconfirmed is asked for
// here, before the target is touched: refused at its fuse step, a board would be
// left half programmed with its serial number.
TAutoProgramReport RunRefusal(TMainWindow& window, const TAutoProgramChecks& steps);
// False, with the operation ended red saying why, when a run may not start with
// these steps; prefix names the mode in the status.
bool AdmitSteps(TMainWindow& window, const TAutoProgramChecks& steps, const std::string& prefix);
// A board that failed after its increment does not use up a serial number: the
// number is taken back, once.
void TakeBackSerialNumber(TMainWindow& window);
// A board that was given a serial number is done: the count goes at once into
// the open project's file and into the global settings, where the next session
// reads it, so that no number on a good board is given again, also when this
// session ends in a crash. False, with the operation ended red saying why, when
// it could not be kept.
bool KeepSerialCount(TMainWindow& window);

// The Device menu's auto program: one command that runs the chosen steps on one
// target while holding its session, and the command that chooses those steps.
class TAutoProgramCommands : public QObject {
    Q_OBJECT

public:
    // Connects the actions; the window owns the object.
    explicit TAutoProgramCommands(TMainWindow& window);

    void AutoProgramExecute();
    void AutoProgramoptionsExecute();

private:
    // The run once its flags are set; false when it stopped before its end.
    bool Run();
    // Each step tells whether the run may go on; a step that stops the run has
    // reported why.
    bool ReloadFiles();
    bool ProgramFusesFirst();
    bool RunSteps(const TAutoProgramChecks& checks);
    bool ProgramUnlessEmpty(int item);
    void HoldSession(bool held);

    TMainWindow& window_;
};

}  // namespace telvari
