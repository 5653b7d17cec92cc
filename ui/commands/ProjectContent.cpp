#include "ui/commands/ProjectContent.h"

#include <algorithm>

#include "app/ProjectFile.h"
#include "core/TextHelpers.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "ui/commands/ProjectMemories.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/MainWindow.h"

namespace telvari {

namespace {

// A line break cannot stand in a value of the file: were it ever written, the
// write would fail rather than name a file that is not there.
constexpr const char* UnsavedImage = "\n(image not saved to a file)";

bool HoldsData(THexList& image) {
    for (std::uint32_t i = 0; i < image.GetSize(); ++i)
        if (image.GetValue(i) != 0xFF) return true;
    return false;
}

void StoreFuses(TMainWindow& w, TISPSettings& store) {
    if (!w.Programmer) return;
    if (w.Programmer->HardwareName == ProjectUpdiKind) {
        // What the editor shows, as Program Fuses writes it: the programmer's image
        // may hold bytes the editor has since replaced.
        TUpdiFuseValues fuses = w.Programmer->UpdiFuses;
        if (auto* form = qobject_cast<TUpdiFusesForm*>(w.UpdiFuseForm)) form->UpdiFusesToRecord(fuses);
        for (std::size_t i = 0; i < UpdiFuseCount; ++i)
            store.SetValue("CONFIG", "FUSE" + std::to_string(i), static_cast<int>(fuses[i]), 0);
        return;
    }
    auto* form = qobject_cast<TClassicFuseForm*>(w.FuseForm);
    if (!form || !w.Project || !w.Project->Device) return;
    const TDevice& device = *w.Project->Device;
    const std::uint16_t mask = w.Programmer->GetHardwareId();
    if (device.HasFeature(mask, ProjectHasLowFuse)) store.SetValue("CONFIG", "FUSES", form->GetLowFuse(), 0);
    if (device.HasFeature(mask, ProjectHasExtFuse)) store.SetValue("CONFIG", "EXTFUSES", form->GetExtFuse(), 0);
    if (device.HasFeature(mask, ProjectHasHighFuse)) store.SetValue("CONFIG", "HIGHFUSES", form->GetHighFuse(), 0);
    store.SetValue("CONFIG", "LOCKBITS", ByteToBinStr(form->GetLockByte()), 0);
}

}  // namespace

const TProjectMemory ProjectMemories[4] = {
    {TMemory::EEPROM, TMemoryKind::EEPROM, "EEPROMFILE"},
    {TMemory::Flash, TMemoryKind::Flash, "FLASHFILE"},
    {TMemory::UserRow, TMemoryKind::UserRow, "USERFILE"},
    {TMemory::BootRow, TMemoryKind::BootRow, "BOOTFILE"},
};

bool ProjectNamesFile(TMainWindow& w, TMemory memory) {
    if (!w.ElfFileName.empty() || !w.Project || !w.Project->Device || !w.Programmer) return false;
    if (memory == TMemory::EEPROM) return w.Project->Device->EepromSize != 0;
    return w.Programmer->HardwareName == ProjectUpdiKind || (memory != TMemory::UserRow && memory != TMemory::BootRow);
}

bool MustSaveImageFirst(TMainWindow& w, TMemory memory) {
    THexList& image = w.Image(memory);
    return ProjectNamesFile(w, memory) && image.FileName.empty() &&
           (!RememberedName(w, memory).empty() || HoldsData(image));
}

TISPSettings ProjectFileStore(TMainWindow& w, const std::string& projectFile) {
    TISPSettings store = *w.Settings;
    // A name that still names its file stays as the project held it, relative or not.
    const auto fileEntry = [&](const char* key, const std::string& path) {
        store.SetValue("CONFIG", key, ProjectFileEntry(projectFile, store.GetString("CONFIG", key, ""), path), 0);
    };
    store.SetValue("CONFIG", "DEVICE", w.Project && w.Project->Device ? w.Project->Device->Name : "", 0);
    store.SetValue("CONFIG", "HARDWARE", w.Programmer ? w.Programmer->HardwareName : "", 0);
    // Every file key is written, empty when unused: a name left from the file last
    // loaded would reopen other files than the ones this project was saved with.
    fileEntry("ELFFILENAME", w.ElfFileName);
    for (const TProjectMemory& memory : ProjectMemories) {
        if (MustSaveImageFirst(w, memory.Memory))
            store.SetValue("CONFIG", memory.Key, UnsavedImage, 0);
        else
            fileEntry(memory.Key, ProjectNamesFile(w, memory.Memory) ? w.Image(memory.Memory).FileName : "");
    }
    StoreFuses(w, store);
    if (w.SerialNum) {
        const TSerialNumberValues values = w.SerialNum->Values();
        store.SetValue("CONFIG", "SERIALNUMBER", std::to_string(values.CurrentSerial), 0);
        store.SetValue("CONFIG", "SERIALLOC", std::to_string(values.SerialLocation), 0);
        store.SetValue("CONFIG", "SERIALMODE", values.Mode, 0);
        store.SetValue("CONFIG", "SERIALSIZE", values.Size, 0);
    }
    store.SetValue("CONFIG", "PROGSPEED", static_cast<int>(ProgrammerGlobals().SckSlowdown), 0);
    store.SetValue("CONFIG", "HARDWAREDIAG", w.ViewOption(TViewOption::HardwareDiagnostics), 0);
    // Saved as version 2, the options must be in that version's order, or auto
    // program would read them shifted.
    if (store.GetInt("PROJECT", "Version", 1) != 2) ConvertAutoProgramLayout(store);
    store.SetValue("PROJECT", "Version", 2, 0);
    store.SetSectionGroup("AUTOPROGRAM", 0);
    store.SetSectionGroup("PROJECT", 0);
    return store;
}

TProjectContent ProjectContent(const TISPSettings& fileStore) {
    TProjectContent content;
    for (const TSetting& entry : fileStore.Entries())
        if (entry.Group == 0) content.push_back({entry.Section, entry.Ident, TISPSettings::ValueText(entry.Value)});
    std::sort(content.begin(), content.end());
    return content;
}

}  // namespace telvari
