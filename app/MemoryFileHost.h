#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/MemoryFileTexts.h"

namespace telvari {

class TVorlaProject;

// What the save dialog hands back: the path and the 1-based entry of its
// file-type list, which is the save format.
struct TSaveChoice {
    std::string Path;
    int FilterIndex = 1;
};

// The part of the main window the memory file commands work through: the
// operation frame, the caption, the remembered file names, the dialogs and the
// hex views.
class TMemoryFileHost {
public:
    virtual ~TMemoryFileHost() = default;

    virtual TVorlaProject& Project() = 0;

    virtual void StartOp(const std::string& msg, const std::string& hint) = 0;
    virtual void EndOp(const std::string& msg, const std::string& hint) = 0;
    virtual void FailOp(const std::string& msg, const std::string& hint) = 0;
    virtual void SetCaptionInfo(const std::string& info) = 0;
    virtual void SetBusyCursor(bool busy) = 0;

    virtual std::string& RememberedFileName(TMemoryKind kind) = 0;
    virtual std::string& ElfFileName() = 0;
    // Loads the file ElfFileName names into the memories again; false, with the
    // failure reported, when it did not load.
    virtual bool ReloadElfFile() = 0;

    // The open dialog of that memory; nothing when cancelled.
    virtual std::optional<std::string> AskLoadFile(TMemoryKind kind, const std::string& title) = 0;
    virtual std::optional<TSaveChoice> AskSaveFile(const std::string& title, const std::string& fileName) = 0;
    virtual std::vector<std::string> StatusLines() = 0;

    // The selected device has the memory: the rule that offers the memory's
    // reload command.
    virtual bool HasMemory(TMemoryKind kind) = 0;

    // Shows the memory's hex view before its file is chosen.
    virtual void ShowMemoryView(TMemoryKind kind) = 0;
    // Redraws the memory's hex view from its start, bringing its tab to the
    // front when asked.
    virtual void RefreshMemoryView(TMemoryKind kind, bool bringToFront) = 0;
    // Redraws the memory's hex view where it stands, after its image changed.
    virtual void RepaintMemoryView(TMemoryKind kind) = 0;
};

}  // namespace telvari
