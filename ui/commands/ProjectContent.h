#pragma once

#include <compare>
#include <string>
#include <vector>

#include "app/MemoryFileTexts.h"
#include "core/Settings.h"

namespace telvari {

class TMainWindow;
enum class TMemory;

// One key of a project file with the text a save writes for it.
struct TProjectKey {
    std::string Section;
    std::string Ident;
    std::string Value;
    auto operator<=>(const TProjectKey&) const = default;
};

// Every key a save writes into the project file, in a fixed order.
using TProjectContent = std::vector<TProjectKey>;

// A memory whose file a project names, and its key.
struct TProjectMemory {
    TMemory Memory;
    TMemoryKind Kind;
    const char* Key;
};
extern const TProjectMemory ProjectMemories[4];

// Whether the project names a file for the memory: the device has it, the kind
// keeps its file, and no ELF or combined hex file stands for the four.
bool ProjectNamesFile(TMainWindow& w, TMemory memory);
// Whether a save must first write the memory's image to a file, since it came
// from none: the project would otherwise lose what the image holds.
bool MustSaveImageFirst(TMainWindow& w, TMemory memory);

// The settings store as a save of the open project to projectFile leaves it:
// every value the project file holds taken from where the window shows it (the
// selection, the memory files, the fuse editors, the serial numbers, the speed,
// the hardware-diagnostics check) over what the store keeps of the project
// (auto program, calibration, sections of the file that nothing here reads).
// The PROJECT section, global since the last load, is in the project group, so
// that its Version reaches the file. A memory that a save would first write to
// a file holds a name no file can hold, so that it is never taken for a saved
// one. It is the one place that says what a project file holds: the save writes
// it, and the open project counts as modified while it differs from what the
// project's file got at its last load or save.
TISPSettings ProjectFileStore(TMainWindow& w, const std::string& projectFile);
// The keys a save writes from that store: its project group.
TProjectContent ProjectContent(const TISPSettings& fileStore);

}  // namespace telvari
