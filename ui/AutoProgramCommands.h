#pragma once

#include <QObject>

#include "ui/AutoProgramOptions.h"

namespace telvari {

class TAutoProgramDialog;
class TMainWindow;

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
    // Each step tells whether the run may go on; a step that stops the run has
    // reported why.
    bool ReloadFiles();
    bool ProgramFusesFirst();
    bool RunSteps(const TAutoProgramChecks& checks);
    bool IncrementSerialNumber();
    bool ProgramUnlessEmpty(int item);
    void HoldSession(bool held);
    bool Execute(TAutoProgramDialog& dialog);

    TMainWindow& window_;
};

}  // namespace telvari
