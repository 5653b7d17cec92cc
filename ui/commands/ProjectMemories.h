#pragma once

#include <string>

#include "ui/window/MainWindow.h"

namespace telvari {

// Feature elements naming the fuse bytes a classic device has.
inline constexpr unsigned ProjectHasLowFuse = 2;
inline constexpr unsigned ProjectHasExtFuse = 9;
inline constexpr unsigned ProjectHasHighFuse = 11;

// The kind whose projects keep UPDI fuse bytes and the User and Boot Row files.
inline constexpr const char* ProjectUpdiKind = "MORVEX UPDI";

// The file name the window remembers for a memory.
inline std::string& RememberedName(TMainWindow& w, TMemory memory) {
    switch (memory) {
        case TMemory::Flash: return w.FlashFileName;
        case TMemory::EEPROM: return w.EEPROMFileName;
        case TMemory::UserRow: return w.UserRowFileName;
        case TMemory::BootRow: break;
    }
    return w.BootRowFileName;
}

}  // namespace telvari
