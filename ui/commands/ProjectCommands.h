#pragma once

#include <QObject>
#include <string>

#include "core/IniFile.h"

namespace telvari {

class TMainWindow;

// The project file commands: "Load Project Settings" and "Save Project
// Settings" of the File menu, and the window's hooks that load a project named
// on the command line and save the open project at shutdown.
//
// A project is one INI file kept in the settings store's project group: the
// selection, the memory files, fuses, serial numbers, speed and the sections
// other parts keep there (auto program, calibration). A file the project names
// by a relative name lies beside the project file (ProjectFilePath).
class TProjectCommands : public QObject {
    Q_OBJECT

public:
    // Connects the actions and installs the hooks; the window owns the object.
    explicit TProjectCommands(TMainWindow& window);

    void LoadWorkSpaceExecute();
    void SaveWorkspaceExecute();

    // Raises on failure, after the parts that could be loaded are in place: a
    // file that is no usable project raises EProjectFileUnusable before anything
    // changes; otherwise EAbortOp carries the collected messages.
    void LoadProject(const std::string& fileName);
    // The same with the file read already.
    void LoadProject(const std::string& fileName, const TIniFile& project);
    // A project for another programmer kind than the current one is loaded only
    // when the operator confirms the warning; true when it may be loaded.
    bool ConfirmHardware(const TIniFile& project);
    // A write failure raises EISPException; the file on disk stays as it was. So
    // does a memory file that could not be saved (raised with that memory's status
    // text), since the project would lose its name.
    void SaveProject(const std::string& fileName);

private:
    void LoadMemoryFiles(const std::string& projectFile, std::string& pendingError);
    void LoadFuses();
    void LoadSerialNumbersAndOptions();
    void SaveMemoryFiles(const std::string& projectFile);
    void SaveFuses();
    void WriteStore(const std::string& fileName);

    TMainWindow& window_;
};

}  // namespace telvari
