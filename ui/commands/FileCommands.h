#pragma once

#include <QObject>
#include <QString>

#include "app/MemoryFileHost.h"
#include "app/MemoryFileOps.h"

namespace telvari {

class TMainWindow;

// The File menu's load, reload and save commands of the four memories and the
// status list's save, bound to the window's actions. Each handler tells its
// caller whether it succeeded, so that auto program and the project save can stop
// at the first failure.
class TFileCommands : public QObject, private TMemoryFileHost {
    Q_OBJECT

public:
    // Connects the actions and their enabled rules; the window owns the object.
    explicit TFileCommands(TMainWindow& window);

    bool Load(TMemoryKind kind);
    bool Reload(TMemoryKind kind) { return ops_.Reload(kind); }
    bool Save(TMemoryKind kind) { return ops_.Save(kind); }
    // Where the memories' data came from, as TMemoryFileOps keeps it; every load
    // records it, and every reload of auto program and plug-and-program goes by it.
    void FilledFromFile(TMemoryKind kind) { ops_.FilledFromFile(kind); }
    void FilledFromElf(TMemoryKind kind) { ops_.FilledFromElf(kind); }
    void ForgetFile(TMemoryKind kind) { ops_.ForgetFile(kind); }
    bool ReloadFiles(std::initializer_list<TMemoryKind> kinds) { return ops_.ReloadFiles(kinds); }
    void MarkFailed(TMemoryKind kind) { ops_.MarkFailed(kind); }
    void KeepUnloadedFile(TMemoryKind kind, const std::string& file) { ops_.KeepUnloadedFile(kind, file); }
    // The device has the memory: its tab is enabled. The reload commands are
    // offered by it, and the reloads of auto program and plug-and-program follow it.
    bool HasMemory(TMemoryKind kind) override;

    bool LoadFlashExecute() { return Load(TMemoryKind::Flash); }
    bool LoadEEPROMExecute() { return Load(TMemoryKind::EEPROM); }
    bool LoadUserExecute() { return Load(TMemoryKind::UserRow); }
    bool LoadBootrowExecute() { return Load(TMemoryKind::BootRow); }
    bool ReloadFlashExecute() { return Reload(TMemoryKind::Flash); }
    bool ReloadEEPROMExecute() { return Reload(TMemoryKind::EEPROM); }
    bool reloaduserExecute() { return Reload(TMemoryKind::UserRow); }
    bool ReloadBootrowExecute() { return Reload(TMemoryKind::BootRow); }
    bool SaveFlashExecute() { return Save(TMemoryKind::Flash); }
    bool SaveEEPROMExecute() { return Save(TMemoryKind::EEPROM); }
    bool userrowsaveExecute() { return Save(TMemoryKind::UserRow); }
    bool BootrowSaveExecute() { return Save(TMemoryKind::BootRow); }
    // The save dialog may open while an operation runs, which goes on meanwhile;
    // the list is written as it stands when the dialog is confirmed.
    void SaveStatus1Click();

private:
    // A file dialog that lives as long as the window: folder, name and file type
    // carry over from one use to the next.
    struct TDialogState {
        QString FileName;
        int FilterIndex = 1;
        QString DefaultSuffix;
    };

    void ConnectActions();

    TVorlaProject& Project() override;
    void StartOp(const std::string& msg, const std::string& hint) override;
    void EndOp(const std::string& msg, const std::string& hint) override;
    void FailOp(const std::string& msg, const std::string& hint) override;
    void SetCaptionInfo(const std::string& info) override;
    void SetBusyCursor(bool busy) override;
    std::string& RememberedFileName(TMemoryKind kind) override;
    std::string& ElfFileName() override;
    bool ReloadElfFile() override;
    const std::string& ProjectFileName() override;
    void SetProjectModified() override;
    std::optional<std::string> AskLoadFile(TMemoryKind kind, const std::string& title) override;
    std::optional<TSaveChoice> AskSaveFile(const std::string& title, const std::string& fileName) override;
    std::vector<std::string> StatusLines() override;
    void ShowMemoryView(TMemoryKind kind) override;
    void RefreshMemoryView(TMemoryKind kind, bool bringToFront) override;
    void RepaintMemoryView(TMemoryKind kind) override;

    // The name chosen; preset is the name the dialog was preset with.
    std::optional<std::string> AskSave(TDialogState& dialog, const QString& title, const QString& filter,
                                       const std::string& preset);

    TMainWindow& window_;
    TMemoryFileOps ops_;
    TDialogState loadFlash_;
    TDialogState loadEeprom_;
    TDialogState saveMemory_;
    TDialogState saveStatus_;
};

}  // namespace telvari
