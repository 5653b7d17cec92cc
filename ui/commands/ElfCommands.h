#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <string>

namespace telvari {

class TMainWindow;
struct TCombinedSplit;

// Loading ELF and combined hex files into all memories and fuse editors at once,
// and saving every memory with the fuses, lock and signature as one combined hex
// file, bound to the window's File menu actions.
class TElfCommands : public QObject {
    Q_OBJECT

public:
    // Connects the actions and their enabled rules; the window owns the object.
    explicit TElfCommands(TMainWindow& window);

    bool LoadELF1Execute();
    bool ReloadElfExecute();
    bool SaveAllExecute();

    // Loads the file that the window's ElfFileName names; true when every memory
    // loaded.
    bool LoadElfFile();
    void SaveCombinedHex(const std::string& fileName);

    // The folder that holds each load's own folder of temporary files.
    static std::string AppDataFolder();

private:
    enum class TLoadResult { Refused, Loaded, LoadedWithFailures };
    // What the file's signature did to the selected device: kept it; changed it,
    // with the connect left to the load or to the project that loads the file;
    // or asked for a device that no kind programs.
    enum class TDeviceCheck { Kept, ChangedToConnect, Changed, Refused };

    // replaced: the file the memories came from before this load.
    TLoadResult LoadElf(const std::string& replaced);
    bool CheckFuseCount(const TCombinedSplit& split, const std::string& converted);
    // Whether the file's fuse section, which must be there, holds a UPDI device's fuses.
    bool UpdiFuseSection(const TCombinedSplit& split) const;
    // The most fuse bytes a file for the selected UPDI device holds.
    std::size_t UpdiFuseSectionLength() const;
    // The six-digit signature text the file names; empty when it names none.
    static std::string FileSignature(const TCombinedSplit& split);
    // Refused when the operator asked for the file's device and no kind programs
    // it, or the open project was kept; the operation has then ended red.
    TDeviceCheck CheckSignature(const TCombinedSplit& split, const std::string& replaced);
    void ApplyFuses(const TCombinedSplit& split);
    void ApplyClassicFuses(const TCombinedSplit& split);
    // The failure texts of the memories that did not load; empty when all did.
    // Their files are written to the folder, which ends in '/'.
    std::string LoadMemories(TCombinedSplit& split, const std::string& folder);
    bool Updi() const;

    TMainWindow& window_;
    QString saveName_;
};

}  // namespace telvari
