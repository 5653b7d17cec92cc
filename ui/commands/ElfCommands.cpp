#include "ui/commands/ElfCommands.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/CombinedHex.h"
#include "app/ProcessRunner.h"
#include "core/AtomicFile.h"
#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/FileLoader.h"
#include "core/TextFile.h"
#include "core/TextHelpers.h"
#include "core/UpdiFuseValues.h"
#include "core/UserFolders.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "ui/commands/FileCommands.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

const char* const UpdiKind = "MORVEX UPDI";
const char* const SaveFilter = "Intel Hex (*hex)|*.hex";
const char* const WrongFuseCount = "Error: Wrong Number of fuses in ELF file";
const char* const PartlyLoaded = "Error: ELF File Load Failed";

// Feature elements of the device model the combined file depends on.
constexpr unsigned HasLowFuse = 2;
constexpr unsigned HasLockBits = 4;
constexpr unsigned HasExtFuse = 9;
constexpr unsigned HasHighFuse = 11;
constexpr unsigned UpdiDevice = 27;
constexpr unsigned LockKeyDevice = 35;
// The AVR EB, the devices with a Boot Row, have the 16-bit PDICFG after FUSE8.
constexpr unsigned BootRowDevice = 46;

// The fuse section of a UPDI device as avr-libc's FUSE_t lays it out and this
// program writes it: FUSE0 to FUSE8. On the AVR EB avr-libc's goes on with a
// reserved byte and PDICFG, which this program leaves to the chip.
constexpr std::size_t UpdiFileFuses = 9;
constexpr std::size_t PdiCfgFileFuses = 12;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string HexText(int value) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

struct TSectionLoad {
    TMemory Memory;
    TMemoryKind Kind;
    std::string TCombinedSplit::*Records;
    const char* TempFile;
    const char* FailureText;
    const char* SuccessText;
};

const TSectionLoad SectionLoads[] = {
    {TMemory::Flash, TMemoryKind::Flash, &TCombinedSplit::Flash, "isp_flash.hex", "Flash Load ", "Flash Loaded from ELF File "},
    {TMemory::EEPROM, TMemoryKind::EEPROM, &TCombinedSplit::EEPROM, "isp_eeprom.hex", "EEPROM Load: ", "EEPROM Loaded from ELF File "},
    {TMemory::UserRow, TMemoryKind::UserRow, &TCombinedSplit::UserRow, "userrow.hex", "USER Load: ", "User Row Loaded from ELF File "},
    {TMemory::BootRow, TMemoryKind::BootRow, &TCombinedSplit::BootRow, "qx_boot.hex", "Bootrow Load: ", "Bootrow Loaded from ELF File "},
};

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

TElfCommands::TElfCommands(TMainWindow& window) : QObject(&window), window_(window) {
    TMainWindow& w = window_;
    w.OnTriggered("LoadElf", [this] { LoadELF1Execute(); });
    w.OnTriggered("ReloadElf", [this] { ReloadElfExecute(); });
    w.OnTriggered("SaveAll", [this] { SaveAllExecute(); });
    const auto idle = [&w] { return w.Project && !w.Busy(); };
    w.SetEnabledRule("LoadElf", idle);
    w.SetEnabledRule("SaveAll", idle);
    w.SetEnabledRule("ReloadElf", [idle, &w] { return !w.ElfFileName.empty() && idle(); });
}

std::string TElfCommands::AppDataFolder() {
    const std::filesystem::path folder = std::filesystem::absolute(DataHome()) /
                                         QFile::encodeName(QCoreApplication::organizationName()).toStdString() /
                                         QFile::encodeName(QCoreApplication::applicationName()).toStdString();
    // A folder that cannot be made fails the first write into it, which names it.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder.string() + "/";
}

bool TElfCommands::LoadELF1Execute() {
    const TMainWindow::TBusyHold busy(window_);
    int filterIndex = 1;
    const QString chosen = window_.Prompter().OpenFileName(
        "", window_.ElfOpenFilter, filterIndex, QString::fromStdString(window_.ElfFileName));
    if (chosen.isEmpty()) return false;
    const std::string previous = window_.ElfFileName;
    const std::uint32_t programmers = window_.ProgrammersMade();
    window_.ElfFileName = chosen.toStdString();
    const TLoadResult result = LoadElf(previous);
    // A file that loaded nothing does not replace the one the memories came from,
    // unless a change of device took those memories.
    if (result == TLoadResult::Refused)
        window_.ElfFileName = window_.ProgrammersMade() == programmers ? previous : std::string();
    return result == TLoadResult::Loaded;
}

bool TElfCommands::ReloadElfExecute() {
    if (window_.ElfFileName.empty()) return false;
    window_.StartOp("Reloading: ELF File");
    return LoadElfFile();
}

bool TElfCommands::LoadElfFile() { return LoadElf(window_.ElfFileName) == TLoadResult::Loaded; }

TElfCommands::TLoadResult TElfCommands::LoadElf(const std::string& replaced) {
    const std::string elf = window_.ElfFileName;
    // The converter's output and the per-memory files go to a folder of this
    // load's own, removed with all it holds when the load is over: another
    // instance loading at the same time has its own.
    const std::string data = AppDataFolder();
    const QTemporaryDir scratch(QString::fromStdString(data + "load-XXXXXX"));
    if (!scratch.isValid()) {
        window_.FailOp("Error: Cannot create a temporary folder in " + data, scratch.errorString().toStdString());
        return TLoadResult::Refused;
    }
    const std::string folder = scratch.path().toStdString() + "/";
    std::string converted = elf;
    // The file being read when it is refused, named as the hint.
    std::string reading = elf;
    TCombinedSplit split;
    try {
        if (Upper(std::filesystem::path(elf).extension().string()).find("ELF") != std::string::npos) {
            CheckElfFile(elf);
            converted = folder + "elf.hex";
            // An absolute path cannot start with "-", so a file name never reads as an option.
            std::error_code ec;
            const std::string input = std::filesystem::absolute(elf, ec).string();
            if (ec || !ExecuteAndWait("avr-objcopy", {"-O", "ihex", input, converted}).Succeeded()) {
                window_.FailOp("Error: Unable to convert ELF file");
                window_.Project->Flash.MarkAllFailed();
                return TLoadResult::Refused;
            }
        }
        reading = converted;
        split = ReadCombinedHex(converted);
    } catch (const EFileTooLarge& e) {
        // Refused before anything was changed, as a damaged file is.
        window_.FailOp(std::string("Error: ") + e.what(), reading);
        return TLoadResult::Refused;
    } catch (const EISPException&) {
        // Reported as the load's own failure with the path; nothing was changed.
        window_.FailOp("Error: Unable to open converted ELF file", converted);
        return TLoadResult::Refused;
    } catch (const EFileLoader& e) {
        // A damaged or foreign file is refused whole: the memories, the fuse
        // editors and the settings keep what they hold.
        window_.FailOp(std::string("Error: ") + e.what(), reading);
        return TLoadResult::Refused;
    }
    // The fuses are counted for the kind the file is loaded with: a file of
    // another kind's device is offered the change first, as every file is.
    const TDeviceCheck device = CheckSignature(split, replaced);
    if (device == TDeviceCheck::Refused) return TLoadResult::Refused;
    if (!CheckFuseCount(split, converted)) return TLoadResult::Refused;
    ApplyFuses(split);
    const std::string failures = LoadMemories(split, folder);
    // The new device's programmer is opened once the file's content is in place,
    // as a selection opens it; its failure ends the load as a selection's ends.
    if (device == TDeviceCheck::ChangedToConnect) window_.OpenAndConnect();
    if (!failures.empty()) {
        // The memories that loaded keep their data, but the set is not the file's.
        window_.FailOp(PartlyLoaded, failures + "Bad data or file larger than memory");
        return TLoadResult::LoadedWithFailures;
    }
    window_.EndOp("ELF File Loaded", " ");
    return TLoadResult::Loaded;
}

bool TElfCommands::Updi() const { return window_.Programmer && window_.Programmer->HardwareName == UpdiKind; }

bool TElfCommands::CheckFuseCount(const TCombinedSplit& split, const std::string& converted) {
    if (!split.Fuses) return true;
    const int count = split.Fuses->Count();
    const auto refusal = [&](const char* amount, const std::string& reason) {
        return "ELF FILE LOAD\r" + std::string(amount) + " Fuses in " + window_.ElfFileName + "\r" + reason;
    };
    std::string message;
    if (Updi()) {
        const std::size_t most = UpdiFuseSectionLength();
        if (count > static_cast<int>(most)) {
            message = refusal("Too many", "Should be " + std::to_string(most) + " on AVR UPDI Device");
        } else if (!UpdiFuseSection(split)) {
            message = refusal("Not enough", "Should be 9 on AVR UPDI Device");
        }
    } else if (UpdiFuseSection(split)) {
        message = refusal("Too many", "This ELF File is for AVR UPDI Device");
    }
    if (message.empty()) return true;
    window_.Prompter().ShowMessage(TMessageIcon::Error, QString::fromStdString(message));
    window_.FailOp(WrongFuseCount, converted);
    return false;
}

std::size_t TElfCommands::UpdiFuseSectionLength() const {
    const TDevice* device = window_.Project->Device;
    return device && device->HasFeature(window_.Programmer->GetHardwareId(), BootRowDevice) ? PdiCfgFileFuses
                                                                                            : UpdiFileFuses;
}

bool TElfCommands::UpdiFuseSection(const TCombinedSplit& split) const {
    const int count = split.Fuses->Count();
    if (count >= static_cast<int>(UpdiFileFuses)) return count <= static_cast<int>(PdiCfgFileFuses);
    if (count < 0) return false;
    // Earlier versions left out the 0xFF bytes at the end of the section, so a UPDI
    // device's fuses may be as short as a classic device's one to three.
    const std::string signature = FileSignature(split);
    return !signature.empty() && DeviceList().Exists(window_.DeviceNameFromSignature(signature), ModeUpdi);
}

std::string TElfCommands::FileSignature(const TCombinedSplit& split) {
    // A signature the record does not hold whole names no device.
    if (!split.Signature || split.Signature->Count() < 3) return {};
    std::string signature;
    for (std::size_t index : {2, 1, 0}) {
        const int value = split.Signature->Byte(index);
        if (value < 0) return {};
        signature += HexText(value);
    }
    return signature;
}

TElfCommands::TDeviceCheck TElfCommands::CheckSignature(const TCombinedSplit& split, const std::string& replaced) {
    const std::string signature = FileSignature(split);
    if (signature.empty() || !window_.Project->Device) return TDeviceCheck::Kept;
    const TDevice& device = *window_.Project->Device;
    if (device.GetSignatureText().find(signature) != std::string::npos) return TDeviceCheck::Kept;
    const std::string name = window_.DeviceNameFromSignature(signature);
    const std::string question = "ELF FILE LOAD\rDevice ID in ELF file is " + name + "\r" +
                                 "This Does Not Match Selected Device " + device.Name + "\r" +
                                 "Do you want to change device?";
    if (!window_.Prompter().AskYesNo(TMessageIcon::Warning, QString::fromStdString(question)))
        return TDeviceCheck::Kept;
    const std::string elf = window_.ElfFileName;
    // The selection does not connect in the middle of the load. A project that
    // loads the file holds the flag already, and connects once it is loaded.
    const TMainWindow::TSkipConnect skip(window_);
    // The open project is left, and saved if the operator wants, as it stood
    // before this load: with the file its memories came from.
    window_.ElfFileName = replaced;
    const std::uint32_t failed = window_.FailedOps();
    // A device the current kind programs keeps it; of the others, a device that
    // JTAG programs as well as ISP is changed to with the JTAG kind.
    const bool changed = window_.ChangeToDevice(name, window_.KindToChangeTo(name, true));
    window_.ElfFileName = elf;
    if (!changed) {
        // Kept open, the project stays as it was and nothing of the file is loaded.
        if (window_.FailedOps() == failed) window_.FailOp("ELF File Load: Cancelled");
        return TDeviceCheck::Refused;
    }
    window_.EndOp("Device Changed to " + name);
    return skip.Enclosing() ? TDeviceCheck::Changed : TDeviceCheck::ChangedToConnect;
}

void TElfCommands::ApplyFuses(const TCombinedSplit& split) {
    if (!Updi()) {
        ApplyClassicFuses(split);
        return;
    }
    auto* form = qobject_cast<TUpdiFusesForm*>(window_.UpdiFuseForm);
    if (!form) return;
    if (split.Fuses) {
        for (std::size_t i = 0; i < UpdiFileFuses; ++i) {
            const int value = split.Fuses->Byte(i);
            if (value >= 0) form->SetFuseText(i, HexText(value));
        }
        form->RefreshControls();
    }
    // Only the lock takes its default from a file without a lock section: the fuses
    // the operator set stay unless the file carries its own.
    int lock = UpdiUnlocked;
    if (split.Lock) {
        // A section of the whole key tells it by its second byte as the lock byte
        // does, C5 or 3A; the files of earlier versions repeat the lock byte there.
        // avr-libc's LOCKBITS is one byte on every device, on these the key's
        // first: 5C, the no-lock key's, stands for it as it does for the lock byte.
        const TDevice* device = window_.Project->Device;
        const bool key = device && window_.Programmer && split.Lock->Count() > 1 &&
                         device->HasFeature(window_.Programmer->GetHardwareId(), LockKeyDevice);
        lock = split.Lock->Byte(key ? DxKeyLockByte : 0);
        if (lock < 0) return;
        if (lock == UpdiUnlockedAlt) lock = UpdiUnlocked;
    }
    form->SetFuseText(UpdiLockFuse, HexText(lock));
    form->ShowLockBits();
    // The lock display stores nothing: the programmer takes the file's bytes as a
    // click on the lock would, or a restart would bring its previous lock back.
    if (window_.Programmer) form->UpdiFusesToRecord(window_.Programmer->UpdiFuses);
}

void TElfCommands::ApplyClassicFuses(const TCombinedSplit& split) {
    const TDevice* device = window_.Project->Device;
    if (!device || !window_.Programmer) return;
    const std::uint16_t mask = window_.Programmer->GetHardwareId();
    auto* form = qobject_cast<TClassicFuseForm*>(window_.FuseForm);
    TISPSettings& settings = *window_.Settings;
    // The project's own keys: among the global settings they would outlive the
    // session and shadow the keys of every project opened later.
    const auto store = [&](const char* ident, int value) {
        const std::string bits = ByteToBinStr(static_cast<std::uint8_t>(value));
        settings.SetValue("CONFIG", ident, bits, 0);
        return bits;
    };
    // Any other length is no classic device's fuse section and leaves the fuses as they are.
    const int count = split.Fuses ? split.Fuses->Count() : -1;
    if (count >= 0 && count <= 3) {
        const int low = split.Fuses->Byte(0);
        const int high = split.Fuses->Byte(1);
        const int ext = split.Fuses->Byte(2);
        if (low >= 0 && (count > 0 || device->HasFeature(mask, HasLowFuse))) {
            const std::string bits = store("FUSES", low);
            if (form && device->HasFeature(mask, HasLowFuse)) SetFormLowFuseBits(*form, bits);
        }
        if (high >= 0 && device->HasFeature(mask, HasHighFuse)) {
            const std::string bits = store("HIGHFUSES", high);
            if (form) SetFormHighFuseBits(*form, bits);
        }
        if (ext >= 0 && device->HasFeature(mask, HasExtFuse)) {
            const std::string bits = store("EXTFUSES", ext);
            if (form) SetFormExtFuseBits(*form, bits);
        }
        if (form) form->myClick();
    }
    if (split.Lock) {
        const int value = split.Lock->Byte(0);
        if (value < 0) return;
        const std::string bits = store("LOCKBITS", value == 0x5C ? 0xC5 : value);
        if (form && device->HasFeature(mask, HasLockBits)) {
            SetFormLockBits(*form, bits, "");
            form->myClick();
        }
    }
}

std::string TElfCommands::LoadMemories(TCombinedSplit& split, const std::string& folder) {
    std::string failures;
    for (const TSectionLoad& section : SectionLoads) {
        std::string& records = split.*section.Records;
        THexList& image = window_.Image(section.Memory);
        if (records.empty()) continue;
        if ((section.Memory == TMemory::UserRow || section.Memory == TMemory::BootRow) && image.GetSize() == 0)
            continue;
        records.append(CombinedMarker::End).append("\r\n");
        const std::string file = folder + section.TempFile;
        WriteFileAtomically(file, records);
        QWidget* tab = window_.Tab(section.Memory);
        window_.ShowTab(tab);
        {
            const BusyCursor cursor;
            if (TFileLoader::LoadFromFile(file, image) != 0) {
                image.MarkAllFailed();
                failures = section.Memory == TMemory::Flash ? section.FailureText : failures + section.FailureText;
            } else {
                window_.EndOp(section.SuccessText);
            }
        }
        window_.FileCommands->FilledFromElf(section.Kind);
        window_.ResetView(section.Memory);
        window_.ShowTab(tab);
        window_.RepaintView(section.Memory);
        if (section.Memory == TMemory::Flash) {
            window_.SetCaptionInfo("ELF File: " + TMainWindow::ShortenText(window_.ElfFileName, 72));
            window_.ShowTab(tab);
        }
    }
    return failures;
}

bool TElfCommands::SaveAllExecute() {
    window_.StartOp("All Memories: Saving File");
    const BusyCursor cursor;
    if (saveName_.isEmpty()) saveName_ = QString::fromStdString(window_.Project->Flash.FileName);
    int filterIndex = 1;
    const QString chosen =
        window_.Prompter().SaveFileName("Saving Buffers and Fuses", SaveFilter, filterIndex, saveName_, "hex");
    if (chosen.isEmpty()) {
        window_.FailOp("All Memories: Save Cancelled");
        return false;
    }
    saveName_ = chosen;
    const std::string path = chosen.toStdString();
    SaveCombinedHex(path);
    window_.EndOp("All Memories, Fuses, Lockbits Saved as Hex File: File: (" + path + ")");
    return true;
}

void TElfCommands::SaveCombinedHex(const std::string& fileName) {
    TVorlaProject& project = *window_.Project;
    TCombinedContent content;
    content.Flash = &project.Flash;
    content.EEPROM = &project.EEPROM;
    content.UserRow = &project.UserRow;
    const TDevice* device = project.Device;
    const std::uint16_t mask = window_.Programmer ? window_.Programmer->GetHardwareId() : 0;
    if (device && device->HasFeature(mask, UpdiDevice)) {
        if (auto* form = qobject_cast<TUpdiFusesForm*>(window_.UpdiFuseForm)) {
            TUpdiFuseValues fuses;
            form->UpdiFusesToRecord(fuses);
            window_.Programmer->UpdiFuses = fuses;
            // FUSE9 is no fuse of these devices and always 0xFF: the section holds the
            // nine bytes the toolchain writes for them.
            content.Fuses.assign(fuses.Fuse.begin(), fuses.Fuse.begin() + UpdiFileFuses);
            // A peer writes these bytes into the key as they stand, so they are the key itself.
            if (device->HasFeature(mask, LockKeyDevice))
                content.Lock.assign(fuses.DxKey().begin(), fuses.DxKey().end());
            else
                content.Lock = {fuses[UpdiLockFuse]};
        }
    } else if (auto* form = qobject_cast<TClassicFuseForm*>(window_.FuseForm); form && device) {
        // Low, high and extended fuse at offsets 0 to 2, up to the last one the device has.
        const bool low = device->HasFeature(mask, HasLowFuse);
        const bool high = device->HasFeature(mask, HasHighFuse);
        const bool ext = device->HasFeature(mask, HasExtFuse);
        content.Fuses.assign(ext ? 3 : high ? 2 : low ? 1 : 0, 0xFF);
        if (low) content.Fuses[0] = BinStrToByte(form->GetLowFuse());
        if (high) content.Fuses[1] = BinStrToByte(form->GetHighFuse());
        if (ext) content.Fuses[2] = BinStrToByte(form->GetExtFuse());
        content.Lock = {form->GetLockByte()};
    }
    if (device && !device->Signatures.empty() && device->Signatures.front().size() >= 6) {
        const std::string& signature = device->Signatures.front();
        for (std::size_t pos : {4, 2, 0}) content.Signature.push_back(HexPairToByte(signature.substr(pos, 2)));
    }
    WriteFileAtomically(fileName, JoinLines(CombinedHexLines(content)));
}

}  // namespace telvari
