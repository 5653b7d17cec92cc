#include "app/MemoryFileTexts.h"

#include <array>

#include "core/Project.h"

namespace telvari {

namespace {

const std::array<TMemoryFileTexts, 4> Texts{{
    {
        "Loading Flash Buffer",
        "Flash File Load: File load failed",
        "Flash File Load - Warning: bad data or file larger than device",
        "Flash File Load: File loaded (",
        "FLASH ",
        "Reloading: Flash Intel Hex File",
        "Flash: File Reloaded",
        "Flash: File Reloaded - Warning: Bad data or file larger than device ",
        "FLASH: ",
        "FLASH: ",
        "Flash: Saving File",
        "Saving Flash Buffer",
        "Flash: File Saved (",
        "Flash: Save Cancelled",
        "Flash: ",
        "Flash: Save Failed (",
    },
    {
        "Loading EEPROM Buffer",
        "EEPROM File Load: File load failed",
        "EEPROM File Load: Failed bad data or file larger than device",
        "EEPROM File Load: loaded (",
        "EEPROM: ",
        "EEPROM: Loading Intel Hex File",
        "EEPROM: File Reloaded",
        "EEPROM: File Reloaded - Warning: Bad data or file larger than device ",
        "EEPROM: ",
        "EEPROM: ",
        "EEPROM: Saving File",
        "Saving EEPROM Buffer",
        "EEPROM: Saved (",
        "EEPROM: Save Cancelled",
        "EEPROM: ",
        "EEPROM: Save Failed (",
    },
    {
        "Loading User Row Buffer",
        "User Row File Load: File load failed",
        "User Row File Load - Warning: bad data or file larger than device User Row",
        "User Row File Load: File loaded (",
        "User Row ",
        "User Row: Loading Intel Hex File",
        "User Row: File Reloaded",
        "User Row: File Reloaded - Warning: Bad data or file larger than device ",
        "User Row: ",
        "User: ",
        "User Row: Saving File",
        "Saving USER ROW Buffer",
        "User Row: Saved (",
        "User Row: Save Cancelled",
        "USER ROW: ",
        "User Row: Save Failed (",
    },
    {
        "Loading BootRow Buffer",
        "BootRow File Load: File load failed",
        "BootRow File Load - Warning: bad data or file larger than device User Row",
        "BootRow File Load: File loaded (",
        "BootRow ",
        "BootRow: Loading Intel Hex File",
        "BootRow: File Reloaded",
        "BootRow: File Reloaded - Warning: Bad data or file larger than device ",
        "BootRow: ",
        "Bootrow: ",
        "BootRow: Saving File",
        "Saving BootROW Buffer",
        "BootRow: Saved (",
        "Bootrow: Save Cancelled",
        "BootROW: ",
        "BootRow: Save Failed (",
    },
}};

}  // namespace

const TMemoryFileTexts& MemoryFileTexts(TMemoryKind kind) { return Texts[static_cast<std::size_t>(kind)]; }

THexList& MemoryImage(TVorlaProject& project, TMemoryKind kind) {
    switch (kind) {
    case TMemoryKind::Flash:
        return project.Flash;
    case TMemoryKind::EEPROM:
        return project.EEPROM;
    case TMemoryKind::UserRow:
        return project.UserRow;
    case TMemoryKind::BootRow:
        break;
    }
    return project.BootRow;
}

}  // namespace telvari
