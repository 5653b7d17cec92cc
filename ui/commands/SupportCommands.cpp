#include "ui/commands/SupportCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "ui/hexview/HexWindow.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"
#include "ui/window/WindowHost.h"

namespace telvari {

namespace {

constexpr int RandomRuns = 10;
constexpr int FuseTries = 500;

std::string PatternsText(const std::string& stage, int failed, std::uint32_t bad) {
    return stage + ": Complete - " + std::to_string(failed) + " patterns failed, total of " + std::to_string(bad) +
           " bytes of invalid data";
}

}  // namespace

TSupportCommands::TSupportCommands(TMainWindow& window) : QObject(&window), window_(window) {
    const auto device = [&window]() -> const TDevice* { return window.Project ? window.Project->Device : nullptr; };
    window.OnTriggered("RandomData1", [this] { RandomData1Click(); });
    window.OnTriggered("PageFile", [this] { PagedTestFile1Click(); });
    window.SetEnabledRule("PageFile", [device] { return device() && device()->FlashPageSize != 0; });
    window.OnTriggered("FillWithXPagesofData1", [this] { FillWithXPagesofData1Click(); });
    // The build tool has no work to do on this system; the item stays for its place.
    window.OnTriggered("EncodeFile1", [] {});
    window.OnTriggered("Copydevicelisttoclipboard1", [this] { Copydevicelisttoclipboard1Click(); });
    window.OnTriggered("Programming1", [this] { Programming1Click(); });
    window.SetEnabledRule("Programming1", [&window] { return window.CanOperate(); });
    window.OnTriggered("NewZcommand1", [this] { NewZcommand1Click(); });
    window.SetEnabledRule("NewZcommand1", [&window] { return window.CanOperate(); });
    window.OnTriggered("USBconfig1", [this] { USBconfig1Click(); });
}

THexList* TSupportCommands::FlashImage() const { return window_.Viewer(TMemory::Flash)->Data(); }

THexList* TSupportCommands::EEPROMImage() const { return window_.Viewer(TMemory::EEPROM)->Data(); }

void TSupportCommands::FillFlashAndEEPROM(std::uint32_t flashBytes) {
    THexList* flash = FlashImage();
    THexList* eeprom = EEPROMImage();
    if (!flash || !eeprom) return;
    data_.FillRandom(*flash, std::min(flashBytes, flash->GetSize()));
    data_.FillRandom(*eeprom, eeprom->GetSize());
    window_.RepaintView(TMemory::Flash);
    window_.RepaintView(TMemory::EEPROM);
}

void TSupportCommands::RandomData1Click() {
    if (THexList* flash = FlashImage()) FillFlashAndEEPROM(flash->GetSize());
}

void TSupportCommands::PagedTestFile1Click() {
    THexList* flash = FlashImage();
    if (!flash || !window_.Project || !window_.Project->Device) return;
    const TDevice& device = *window_.Project->Device;
    TSupportData::PagedPattern(*flash, device.FlashPageSize, device.FlashSize);
    window_.RepaintView(TMemory::Flash);
}

void TSupportCommands::FillWithXPagesofData1Click() {
    QString text;
    if (!window_.Prompter().InputQuery(
            "Please enter number of bytes/pages to fill",
            "Please enter a decimal number of bytes/pages to fill.  For mega devices it will expect pages", text))
        return;
    bool number = false;
    const qlonglong count = text.trimmed().toLongLong(&number, 10);
    if (!number) {
        window_.Prompter().ShowMessage(TMessageIcon::Error, "Please enter a decimal numer");
        return;
    }
    if (!window_.Project || !window_.Project->Device) return;
    const TDevice& device = *window_.Project->Device;
    FillFlashAndEEPROM(TSupportData::FillCount(count, device.FlashPageSize, device.FlashSize));
}

void TSupportCommands::Copydevicelisttoclipboard1Click() {
    if (!window_.Programmer) return;
    QStringList names;
    for (const std::string& name : DeviceList().NamesForMode(window_.Programmer->GetHardwareId()))
        names << QString::fromStdString(name);
    QGuiApplication::clipboard()->setText(names.join('\n'));
}

void TSupportCommands::NewZcommand1Click() {
    // The command talks to the target without an operation of its own.
    const TMainWindow::TBusyHold busy(window_);
    if (window_.Programmer) window_.Programmer->TestCommand();
}

void TSupportCommands::USBconfig1Click() {
    // The window's host is always its TWindowHost; the programmers only see the base.
    static_cast<TWindowHost&>(window_.Host()).ShowUsbParameters();
}

bool TSupportCommands::ProgramAndVerifyFlash(std::uint32_t& badBytes, bool verifyFlag) {
    THexList& flash = window_.Project->Flash;
    try {
        window_.Programmer->ProgramFlash(flash);
        window_.Programmer->VerifyFlash(flash, verifyFlag);
    } catch (const EVerifyError&) {
        // A verification error is what the self-test counts; the byte statuses tell how bad.
        badBytes += TSupportData::BadBytes(flash);
        return false;
    }
    return true;
}

bool TSupportCommands::ProgramAndVerifyEEPROM(std::uint32_t& badBytes) {
    THexList& eeprom = window_.Project->EEPROM;
    try {
        window_.Programmer->ProgramEEPROM(eeprom);
        window_.Programmer->VerifyEEPROM(eeprom, false);
    } catch (const EVerifyError&) {
        // Counted as in the Flash stages.
        badBytes += TSupportData::BadBytes(eeprom);
        return false;
    }
    return true;
}

void TSupportCommands::RandomPatterns(const std::string& stage, bool flash) {
    window_.StartOp(stage + (flash ? ": Testing flash with 10 different random files"
                                   : ": Testing EEPROM with 10 different random files"));
    int failed = 0;
    std::uint32_t bad = 0;
    for (int run = 0; run < RandomRuns; ++run) {
        if (flash) window_.Programmer->ChipErase();
        RandomData1Click();
        const bool passed = flash ? ProgramAndVerifyFlash(bad) : ProgramAndVerifyEEPROM(bad);
        if (!passed) ++failed;
    }
    window_.EndOp(PatternsText(stage, failed, bad));
}

void TSupportCommands::StartAndEnd(const std::string& stage, const std::string& start, bool flash) {
    window_.StartOp(start);
    std::uint32_t bad = 0;
    window_.Programmer->ChipErase();
    if (flash)
        ProgramAndVerifyFlash(bad);
    else
        ProgramAndVerifyEEPROM(bad);
    window_.EndOp(stage + ": Complete - total of " + std::to_string(bad) + " bytes of invalid data");
}

void TSupportCommands::Programming1Click() {
    if (!window_.Programmer || !window_.Project) return;
    const TMainWindow::THold hold(window_);
    TISPProgrammer& programmer = *window_.Programmer;

    window_.StartOp("Prep1: Clearing Flash & Erasing Device");
    window_.ClearView(TMemory::Flash);
    programmer.ChipErase();
    window_.EndOp("Prep1: Complete");

    window_.StartOp("Test1: Verifying Flash is empty");
    try {
        programmer.VerifyFlash(window_.Project->Flash, true);
    } catch (const EVerifyError&) {
        // The device did not erase; the rest of the test would only repeat that.
        const std::string text = "Test1: Failed - Device would not erase, cannot continue";
        window_.Prompter().ShowMessage(TMessageIcon::Error, QString::fromStdString(text));
        window_.FailOp(text);
        return;
    }

    window_.StartOp("Prep2: Paged Test File");
    PagedTestFile1Click();
    window_.EndOp("Prep2: Complete");

    window_.StartOp("Test2: Programming Paged Test File");
    std::uint32_t pagedBad = 0;
    if (!ProgramAndVerifyFlash(pagedBad)) {
        const std::string text = "Test2: Failed - Verification of Page File failed";
        window_.Prompter().ShowMessage(TMessageIcon::Error, QString::fromStdString(text));
        window_.FailOp(text);
        return;
    }

    RandomPatterns("Prep3", true);
    StartAndEnd("Prep4", "Prep4: Testing flash with data at start and end of flash", true);
    RandomPatterns("Prep5", false);
    StartAndEnd("Prep6", "Prep6: Testing EEPROM with data at start and end of flash", false);

    window_.StartOp("Prep7: Testing fuse writes with 500 tries");
    int failedTries = 0;
    for (int attempt = 0; attempt < FuseTries; ++attempt) {
        try {
            window_.Perform("ProgramFuses");
        } catch (const EVerifyError&) {
            // A fuse that read back wrong is the failure this stage counts.
            ++failedTries;
        }
    }
    window_.EndOp("Prep7: Complete - " + std::to_string(failedTries) + " tries failed");
}

}  // namespace telvari
