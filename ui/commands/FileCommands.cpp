#include "ui/commands/FileCommands.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>

#include "core/Device.h"
#include "ui/commands/ElfCommands.h"
#include "ui/window/FileNameText.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

const char* const UpdiKind = "MORVEX UPDI";

TMemory WindowMemory(TMemoryKind kind) {
    switch (kind) {
    case TMemoryKind::Flash:
        return TMemory::Flash;
    case TMemoryKind::EEPROM:
        return TMemory::EEPROM;
    case TMemoryKind::UserRow:
        return TMemory::UserRow;
    case TMemoryKind::BootRow:
        break;
    }
    return TMemory::BootRow;
}

}  // namespace

TFileCommands::TFileCommands(TMainWindow& window) : QObject(&window), window_(window), ops_(*this) {
    saveMemory_.DefaultSuffix = "hex";
    saveStatus_.FileName = "status.log";
    saveStatus_.DefaultSuffix = "log";
    ConnectActions();
}

void TFileCommands::ConnectActions() {
    TMainWindow& w = window_;
    const auto device = [&w]() -> const TDevice* { return w.Project ? w.Project->Device : nullptr; };
    const auto hasEeprom = [device] { return device() && device()->EepromSize != 0; };
    const auto updi = [&w] { return w.Programmer && w.Programmer->HardwareName == UpdiKind; };
    const auto idle = [&w] { return !w.Busy(); };
    const auto operate = [&w] { return w.CanOperate(); };
    const auto named = [&w](TMemory memory, const std::string& remembered) {
        return w.Project && (!w.Image(memory).FileName.empty() || !remembered.empty());
    };
    const auto tabWithFile = [this, &w](TMemoryKind kind) {
        return HasMemory(kind) && w.Project && !w.Image(WindowMemory(kind)).FileName.empty();
    };

    const std::pair<const char*, TMemoryKind> loads[] = {{"LoadFlash", TMemoryKind::Flash},
                                                         {"LoadEEPROM", TMemoryKind::EEPROM},
                                                         {"LoadUser", TMemoryKind::UserRow},
                                                         {"LoadBootrow", TMemoryKind::BootRow}};
    for (const auto& [name, kind] : loads) w.OnTriggered(name, [this, kind = kind] { Load(kind); });
    const std::pair<const char*, TMemoryKind> reloads[] = {{"ReloadFlash", TMemoryKind::Flash},
                                                           {"ReloadEEPROM", TMemoryKind::EEPROM},
                                                           {"reloaduser", TMemoryKind::UserRow},
                                                           {"ReloadBootrow", TMemoryKind::BootRow}};
    for (const auto& [name, kind] : reloads) w.OnTriggered(name, [this, kind = kind] { Reload(kind); });
    const std::pair<const char*, TMemoryKind> saves[] = {{"SaveFlash", TMemoryKind::Flash},
                                                         {"SaveEEPROM", TMemoryKind::EEPROM},
                                                         {"userrowsave", TMemoryKind::UserRow},
                                                         {"BootrowSave", TMemoryKind::BootRow}};
    for (const auto& [name, kind] : saves) w.OnTriggered(name, [this, kind = kind] { Save(kind); });
    w.OnTriggered("StatusSave", [this] { SaveStatus1Click(); });

    w.SetEnabledRule("LoadFlash", idle);
    w.SetEnabledRule("LoadEEPROM", [=] { return hasEeprom() && operate(); });
    w.SetEnabledRule("LoadUser", [=] { return hasEeprom() && updi() && operate(); });
    w.SetEnabledRule("LoadBootrow", [=, &w] { return w.Project && w.Project->BootRow.GetSize() != 0 && updi() && operate(); });
    w.SetEnabledRule("ReloadFlash", [=, this, &w] {
        return named(TMemory::Flash, w.FlashFileName) && HasMemory(TMemoryKind::Flash) && w.ElfFileName.empty() &&
               idle();
    });
    w.SetEnabledRule("ReloadEEPROM", [=, this, &w] {
        return named(TMemory::EEPROM, w.EEPROMFileName) && HasMemory(TMemoryKind::EEPROM) && w.ElfFileName.empty() &&
               operate();
    });
    w.SetEnabledRule("reloaduser", [=] { return tabWithFile(TMemoryKind::UserRow) && operate(); });
    w.SetEnabledRule("ReloadBootrow", [=] { return tabWithFile(TMemoryKind::BootRow) && operate(); });
    w.SetEnabledRule("SaveFlash", idle);
    w.SetEnabledRule("SaveEEPROM", [=] { return hasEeprom() && operate(); });
    w.SetEnabledRule("userrowsave", [=, &w] { return w.TabEnabled(w.Tab(TMemory::UserRow)) && operate(); });
    w.SetEnabledRule("BootrowSave", [=, &w] { return w.TabEnabled(w.Tab(TMemory::BootRow)) && operate(); });
}

bool TFileCommands::Load(TMemoryKind kind) {
    const TMainWindow::TBusyHold busy(window_);
    return ops_.Load(kind);
}

TVorlaProject& TFileCommands::Project() { return *window_.Project; }

void TFileCommands::StartOp(const std::string& msg, const std::string& hint) { window_.StartOp(msg, hint); }

void TFileCommands::EndOp(const std::string& msg, const std::string& hint) { window_.EndOp(msg, hint); }

void TFileCommands::FailOp(const std::string& msg, const std::string& hint) { window_.FailOp(msg, hint); }

void TFileCommands::SetCaptionInfo(const std::string& info) { window_.SetCaptionInfo(info); }

void TFileCommands::SetBusyCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

std::string& TFileCommands::RememberedFileName(TMemoryKind kind) {
    switch (kind) {
    case TMemoryKind::Flash:
        return window_.FlashFileName;
    case TMemoryKind::EEPROM:
        return window_.EEPROMFileName;
    case TMemoryKind::UserRow:
        return window_.UserRowFileName;
    case TMemoryKind::BootRow:
        break;
    }
    return window_.BootRowFileName;
}

std::string& TFileCommands::ElfFileName() { return window_.ElfFileName; }

bool TFileCommands::ReloadElfFile() { return window_.ElfCommands->LoadElfFile(); }

const std::string& TFileCommands::ProjectFileName() { return window_.ProjectFileName; }

void TFileCommands::SetProjectModified() { window_.MarkProjectModified(); }

std::optional<std::string> TFileCommands::AskLoadFile(TMemoryKind kind, const std::string& title) {
    const bool eeprom = kind == TMemoryKind::EEPROM;
    TDialogState& dialog = eeprom ? loadEeprom_ : loadFlash_;
    const QString chosen = window_.Prompter().OpenFileName(
        QString::fromStdString(title), eeprom ? window_.EEPROMOpenFilter : window_.FlashOpenFilter,
        dialog.FilterIndex, dialog.FileName);
    if (chosen.isEmpty()) return std::nullopt;
    dialog.FileName = chosen;
    return FileNameBytes(chosen);
}

std::optional<std::string> TFileCommands::AskSave(TDialogState& dialog, const QString& title, const QString& filter,
                                                  const std::string& preset) {
    const QString chosen =
        window_.Prompter().SaveFileName(title, filter, dialog.FilterIndex, dialog.FileName, dialog.DefaultSuffix);
    if (chosen.isEmpty()) return std::nullopt;
    dialog.FileName = chosen;
    return ChosenFileName(chosen, preset);
}

std::optional<TSaveChoice> TFileCommands::AskSaveFile(const std::string& title, const std::string& fileName) {
    saveMemory_.FileName = FileNameText(fileName);
    const auto path = AskSave(saveMemory_, QString::fromStdString(title), window_.FlashSaveFilter, fileName);
    if (!path) return std::nullopt;
    return TSaveChoice{*path, saveMemory_.FilterIndex};
}

void TFileCommands::SaveStatus1Click() {
    window_.Prompter().OpenSaveFileName(
        "", "Log file|*.log|Text file|*.txt|All Files|*.*", saveStatus_.FilterIndex, saveStatus_.FileName,
        saveStatus_.DefaultSuffix, [this](const QString& chosen, int filterIndex) {
            saveStatus_.FilterIndex = filterIndex;
            if (chosen.isEmpty()) return;
            saveStatus_.FileName = chosen;
            ops_.SaveStatusList(FileNameBytes(chosen));
        });
}

std::vector<std::string> TFileCommands::StatusLines() {
    std::vector<std::string> lines;
    const QListWidget* list = window_.StatusList();
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

bool TFileCommands::HasMemory(TMemoryKind kind) { return window_.TabEnabled(window_.Tab(WindowMemory(kind))); }

void TFileCommands::ShowMemoryView(TMemoryKind kind) { window_.ShowTab(window_.Tab(WindowMemory(kind))); }

void TFileCommands::RefreshMemoryView(TMemoryKind kind, bool bringToFront) {
    const TMemory memory = WindowMemory(kind);
    if (bringToFront) window_.ShowTab(window_.Tab(memory));
    window_.ResetView(memory);
    window_.RepaintView(memory);
}

void TFileCommands::RepaintMemoryView(TMemoryKind kind) { window_.RepaintView(WindowMemory(kind)); }

}  // namespace telvari
