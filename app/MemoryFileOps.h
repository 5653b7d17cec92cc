#pragma once

#include "app/MemoryFileHost.h"

namespace telvari {

// Load, reload and save of one memory's image as object files, and the save of
// the status list. Each reports on the window's status line and tells its caller
// whether it succeeded, so that a sequence of them can stop at the first
// failure; a cancelled dialog counts as no success. Errors that are no result
// code (a file that cannot be read) are raised to the central handler.
class TMemoryFileOps {
public:
    explicit TMemoryFileOps(TMemoryFileHost& host) : host_(host) {}

    bool Load(TMemoryKind kind);
    bool Reload(TMemoryKind kind);
    bool Save(TMemoryKind kind);
    // The status list's lines into the file the operator chose.
    void SaveStatusList(const std::string& path);

private:
    bool LoadChosenFile(TMemoryKind kind, const std::string& file);
    void ForgetElfFile(TMemoryKind kind);

    TMemoryFileHost& host_;
};

}  // namespace telvari
