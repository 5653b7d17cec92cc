#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "app/AutoProgramOptions.h"

namespace telvari {

class TMainWindow;
class TPlugnprog;

// The Device menu's plug-and-program mode: a polling loop on the window's thread
// that programs each target board as it is plugged in and powered.
class TPlugAndProgCommands : public QObject {
    Q_OBJECT

public:
    // Connects the action; the window owns the object.
    explicit TPlugAndProgCommands(TMainWindow& window);

    void PlugandProgramMode1Click();
    // The mode's loop runs, waiting for a board or programming one.
    bool Running() const;
    // Made when the mode first starts.
    TPlugnprog* Form();

private:
    // Whether the cycle ended without an error; an error has ended the mode.
    bool ProgramBoard();
    void RunSteps(const TAutoProgramChecks& checks);
    // Shows the step and runs it; a step that ended red or refused raises. The
    // body gives the reason it refused when no status line carries it, else nothing.
    void Step(const char* text, const std::function<std::string()>& body);
    // Says once in a mode which of the steps it leaves to auto program.
    void TellOmission(const TAutoProgramChecks& steps);
    bool Cancelled() const;
    // Whether the programmer sees target voltage; a programmer that no longer
    // answers is opened again first, and one that cannot be raises.
    bool TargetPresent();
    void WaitWhilePresent(bool present);

    TMainWindow& window_;
    TPlugnprog* form_ = nullptr;
    std::string omissionTold_;
};

}  // namespace telvari
