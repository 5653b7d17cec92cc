#pragma once

#include <QObject>
#include <functional>
#include <initializer_list>

#include "app/AutoProgramOptions.h"
#include "app/MemoryFileTexts.h"

namespace telvari {

class TAutoProgramDialog;
class TMainWindow;

// What auto program and plug-and-program share when they work on a board.

// Runs one step of a board's run; false when it ended red. A step reports its
// failure either by raising or by a red status of its own (an empty image, a file
// that would not load).
bool EndsGreen(TMainWindow& window, const std::function<void()>& step);
// Reloads the memory files of these kinds. A memory without a file is left as it
// is; false, the failure reported red, when a named file did not load.
bool ReloadMemoryFiles(TMainWindow& window, std::initializer_list<TMemoryKind> kinds);
// A board that failed after its increment does not use up a serial number: the
// number is taken back, once.
void TakeBackSerialNumber(TMainWindow& window);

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
    bool IncrementSerialNumber();
    bool ProgramUnlessEmpty(int item);
    void HoldSession(bool held);
    // Disables, and unchecks, the items the device lacks with the current kind.
    void OfferDeviceItems(TAutoProgramDialog& dialog);
    bool Execute(TAutoProgramDialog& dialog);

    TMainWindow& window_;
};

}  // namespace telvari
