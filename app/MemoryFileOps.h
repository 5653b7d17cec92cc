#pragma once

#include <initializer_list>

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

    // Where each memory's data came from. Every load records it here, and every
    // reload reads it, so that a reload gets what was loaded last: one memory's
    // own file, or the ELF or combined file that filled them all.
    //
    // The memory was filled from a file of its own: the image names it, and the
    // memories no longer come from an ELF or combined file.
    void FilledFromFile(TMemoryKind kind);
    // The memory was filled from the ELF or combined file: no file of its own
    // holds its data any more.
    void FilledFromElf(TMemoryKind kind);
    // No file of the memory's own is known any more, neither to its image nor as
    // the remembered name; a project load starts from here, so that no name of the
    // project before it survives.
    void ForgetFile(TMemoryKind kind);
    // Reloads these memories from where they came from; a memory that came from
    // no file keeps its data, and one the device lacks is passed over, as its
    // reload command is not offered. False, reported red, when a file did not load.
    bool ReloadFiles(std::initializer_list<TMemoryKind> kinds);
    // A load that was refused: every byte of the memory is marked failed, and its
    // view shows it at once.
    void MarkFailed(TMemoryKind kind);
    // A project's file that could not be loaded (a share not mounted, a file too
    // large): marked failed, and the memory keeps the name as the project has it,
    // so that a save of the project does not drop it and a reload tries it again.
    void KeepUnloadedFile(TMemoryKind kind, const std::string& file);

private:
    bool LoadChosenFile(TMemoryKind kind, const std::string& file);
    void ForgetElfFile(TMemoryKind kind);
    bool Named(TMemoryKind kind);

    TMemoryFileHost& host_;
};

}  // namespace telvari
