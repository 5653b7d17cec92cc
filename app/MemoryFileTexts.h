#pragma once

#include <string>

namespace telvari {

class THexList;
class TVorlaProject;

// The four memories that have their own load, reload and save commands.
enum class TMemoryKind { Flash, EEPROM, UserRow, BootRow };

// The texts one memory's file commands show. Each memory words them its own way,
// so they are kept as written rather than built from the memory's name.
struct TMemoryFileTexts {
    // Load
    std::string LoadTitle;
    std::string MissingMessage;
    std::string ReaderFailure;
    std::string LoadedPrefix;
    std::string LoadCaption;
    // Reload
    std::string ReloadStart;
    std::string ReloadDone;
    std::string ReloadWarning;
    std::string ReloadBinaryCaption;
    std::string ReloadTextCaption;
    // Save
    std::string SaveStart;
    std::string SaveTitle;
    std::string SavedPrefix;
    std::string SaveCancelled;
    std::string SaveCaption;
    std::string SaveFailedPrefix;
};

const TMemoryFileTexts& MemoryFileTexts(TMemoryKind kind);

THexList& MemoryImage(TVorlaProject& project, TMemoryKind kind);

}  // namespace telvari
