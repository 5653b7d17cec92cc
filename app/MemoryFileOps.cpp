#include "app/MemoryFileOps.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/AtomicFile.h"
#include "core/FileLoader.h"
#include "core/Project.h"

namespace telvari {

namespace {

const char* const BinaryTooLarge = "File Load - Warning: file larger than device";
const char* const BinaryLoaded = "File Load: File loaded (as a Binary file)";

std::string NamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool ContainsElf(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name.find("ELF") != std::string::npos;
}

// The hourglass stays up for the whole command, also when it leaves by an exception.
class BusyCursor {
public:
    explicit BusyCursor(TMemoryFileHost& host) : host_(host) { host_.SetBusyCursor(true); }
    ~BusyCursor() { host_.SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    TMemoryFileHost& host_;
};

}  // namespace

bool TMemoryFileOps::Load(TMemoryKind kind) {
    if (kind != TMemoryKind::EEPROM) host_.ShowMemoryView(kind);
    BusyCursor cursor(host_);
    const auto file = host_.AskLoadFile(kind, MemoryFileTexts(kind).LoadTitle);
    if (!file) return false;
    return LoadChosenFile(kind, *file);
}

bool TMemoryFileOps::LoadChosenFile(TMemoryKind kind, const std::string& file) {
    const auto& texts = MemoryFileTexts(kind);
    THexList& image = MemoryImage(host_.Project(), kind);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        host_.FailOp(texts.MissingMessage, "");
        return false;
    }
    const int type = TFileLoader::GetFileType(file);
    bool loaded = false;
    if (type > 0) {
        loaded = TFileLoader::LoadFromFile(file, image) == 0;
        if (loaded) {
            host_.EndOp(texts.LoadedPrefix + TFileLoader::FileTypeName(type) + ")", "");
        } else {
            host_.FailOp(texts.ReaderFailure, "");
            MarkFailed(kind);
        }
    } else {
        if (TFileLoader::LoadBinary(file, image) != 0) {
            // Nothing was read, so the caption, the names and the project stay as they were.
            host_.FailOp(BinaryTooLarge, "");
            MarkFailed(kind);
            return false;
        }
        loaded = true;
        host_.EndOp(BinaryLoaded, "");
    }
    FilledFromFile(kind);
    host_.SetCaptionInfo(texts.LoadCaption + NamePart(image.FileName));
    host_.RefreshMemoryView(kind, type <= 0 || kind != TMemoryKind::EEPROM);
    return loaded;
}

void TMemoryFileOps::FilledFromFile(TMemoryKind kind) {
    host_.RememberedFileName(kind) = MemoryImage(host_.Project(), kind).FileName;
    ForgetElfFile(kind);
}

void TMemoryFileOps::FilledFromElf(TMemoryKind kind) { ForgetFile(kind); }

void TMemoryFileOps::ForgetFile(TMemoryKind kind) {
    MemoryImage(host_.Project(), kind).FileName.clear();
    host_.RememberedFileName(kind).clear();
}

void TMemoryFileOps::MarkFailed(TMemoryKind kind) {
    MemoryImage(host_.Project(), kind).MarkAllFailed();
    host_.RepaintMemoryView(kind);
}

void TMemoryFileOps::KeepUnloadedFile(TMemoryKind kind, const std::string& file) {
    MemoryImage(host_.Project(), kind).FileName = file;
    host_.RememberedFileName(kind) = file;
    MarkFailed(kind);
}

bool TMemoryFileOps::Named(TMemoryKind kind) {
    return !MemoryImage(host_.Project(), kind).FileName.empty() || !host_.RememberedFileName(kind).empty();
}

bool TMemoryFileOps::ReloadFiles(std::initializer_list<TMemoryKind> kinds) {
    if (!host_.ElfFileName().empty()) return host_.ReloadElfFile();
    for (const TMemoryKind kind : kinds)
        if (host_.HasMemory(kind) && !Reload(kind) && Named(kind)) return false;
    return true;
}

// A file loaded into one memory ends the link of the memories to the ELF file
// they were last filled from.
void TMemoryFileOps::ForgetElfFile(TMemoryKind kind) {
    std::string& elf = host_.ElfFileName();
    if (elf.empty()) return;
    elf.clear();
    THexList& partner = kind == TMemoryKind::EEPROM ? host_.Project().Flash : host_.Project().EEPROM;
    if (ContainsElf(partner.FileName)) partner.FileName.clear();
}

bool TMemoryFileOps::Reload(TMemoryKind kind) {
    const auto& texts = MemoryFileTexts(kind);
    THexList& image = MemoryImage(host_.Project(), kind);
    const std::string name = image.FileName.empty() ? host_.RememberedFileName(kind) : image.FileName;
    if (name.empty()) {
        if (kind == TMemoryKind::Flash) host_.FailOp("Flash: File Reloading - Warning: no filename saved ", "");
        return false;
    }
    host_.StartOp(texts.ReloadStart, "");
    if (TFileLoader::GetFileType(name) <= 0) {
        if (TFileLoader::LoadBinary(name, image) != 0) {
            host_.FailOp(BinaryTooLarge, "");
            MarkFailed(kind);
            return false;
        }
        host_.EndOp(BinaryLoaded, "");
        host_.SetCaptionInfo(texts.ReloadBinaryCaption + NamePart(image.FileName));
        host_.RefreshMemoryView(kind, true);
        return true;
    }
    const bool loaded = TFileLoader::LoadFromFile(name, image) == 0;
    host_.SetCaptionInfo(texts.ReloadTextCaption + NamePart(image.FileName));
    host_.RefreshMemoryView(kind, false);
    if (loaded) {
        host_.EndOp(texts.ReloadDone, "");
    } else {
        host_.FailOp(texts.ReloadWarning, "");
    }
    return loaded;
}

bool TMemoryFileOps::Save(TMemoryKind kind) {
    const auto& texts = MemoryFileTexts(kind);
    host_.StartOp(texts.SaveStart, "");
    BusyCursor cursor(host_);
    THexList& image = MemoryImage(host_.Project(), kind);
    const auto choice = host_.AskSaveFile(texts.SaveTitle, image.FileName);
    if (!choice) {
        host_.FailOp(texts.SaveCancelled, "");
        return false;
    }
    const std::string previousName = image.FileName;
    if (TFileLoader::SaveToFile(choice->Path, image, choice->FilterIndex) != 0) {
        // The file on disk is unchanged, so the image still belongs to the file it came from.
        image.FileName = previousName;
        host_.FailOp(texts.SaveFailedPrefix + choice->Path + ")", "");
        return false;
    }
    image.SetFileName(choice->Path);
    host_.SetCaptionInfo(texts.SaveCaption + NamePart(choice->Path));
    host_.RememberedFileName(kind) = choice->Path;
    host_.EndOp(texts.SavedPrefix + choice->Path + ")", "");
    return true;
}

void TMemoryFileOps::SaveStatusList(const std::string& path) {
    std::string text;
    for (const auto& line : host_.StatusLines()) text += line + "\r\n";
    WriteFileAtomically(path, text);
}

}  // namespace telvari
