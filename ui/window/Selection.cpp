#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QSignalBlocker>
#include <QTabWidget>
#include <algorithm>
#include <cctype>

#include "core/Exceptions.h"
#include "core/UserRow.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/timing/Clock.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"
#include "ui/window/WindowHost.h"

namespace telvari {

namespace {

// Feature elements of a device's options that the selection consults.
constexpr unsigned OlderDevice = 21;
constexpr unsigned HasBootRow = 46;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

void FillSelector(QComboBox* box, const std::vector<std::string>& names) {
    const QSignalBlocker blocker(box);
    box->clear();
    for (const std::string& name : names) box->addItem(QString::fromStdString(name));
}

// Holds a widget's painting until released or destroyed, so that what a change
// rebuilds is painted once, with its end state, rather than before and after.
class TPaintHold {
public:
    TPaintHold(QWidget& widget, bool hold) : widget_(widget), held_(hold && widget.updatesEnabled()) {
        if (held_) widget_.setUpdatesEnabled(false);
    }
    ~TPaintHold() { Release(); }
    // Whether painting was held.
    bool Release() {
        if (!held_) return false;
        widget_.setUpdatesEnabled(true);
        held_ = false;
        return true;
    }

private:
    QWidget& widget_;
    bool held_;
};

}  // namespace

void TMainWindow::SelectHardwareAndDevice(const std::string& deviceName, const std::string& hardwareName) {
    // The first selection fills a window never painted: it is painted once the
    // selection is in place. Later ones keep showing their progress as before.
    TPaintHold paintHold(*this, !Programmer);
    StartOp("Attempting to switch to Device:" + deviceName + " Hardware:" + hardwareName, "");
    std::string hw = hardwareName;
    if (!hw.empty() || !Programmer) {
        ReleaseFuseEditors();
        if (!KeepOldProgrammer && Programmer) {
            // Closing the old programmer may fail when it is already gone from the bus;
            // the new one is opened anyway, so the failure changes nothing.
            try {
                Programmer->CloseProgrammer();
                Clock().WaitMicroseconds(750000);
            } catch (const std::exception&) {
            }
        }
        // A kept programmer is not closed, but nothing refers to it any more: it is freed
        // rather than left behind.
        Programmer.reset();
        if (IndexOfHardware(hw) < 0) hw = GetHardware(0).Name;
        auto programmer = CreateHardware(IndexOfHardware(hw));
        programmer->HardwareName = hw;
        Settings->SetValue("ENVIRONMENT", "LASTHARDWARE", hw, 1);
        Programmer = std::move(programmer);
        ++programmersMade_;
        Programmer->SetHost(&Host());
        Programmer->SetSettings(Settings.get());
        FillSelector(deviceSelector_, DeviceList().NamesForMode(Programmer->GetHardwareId()));
        FillSelector(hardwareSelector_, VisibleHardwareNames());
    }
    const std::uint16_t mask = Programmer->GetHardwareId();
    const TDevice* device = DeviceList().FindByNameAndMode(deviceName, mask);
    if (!device) device = DeviceList().FirstForMode(mask);
    if (!device) throw EISPException("No device for this programmer", Programmer->HardwareName, "");
    const std::string kind = Programmer->HardwareName;
    const bool updi = kind == "MORVEX UPDI";

    Project->SetDevice(*device);
    Programmer->SetDevice(*device);
    if (SerialNumbersForKind) SerialNumbersForKind();
    Programmer->LoadSettings();

    Programmer->SetOnProgress([this](int position, int total) { UpdateProgress(position, total); });

    const bool hasFlash = device->FlashSize > 0;
    const bool hasEeprom = device->EepromSize > 0;
    Project->Flash.FileName.clear();
    Project->EEPROM.FileName.clear();
    EEPROMFileName.clear();
    FlashFileName.clear();
    ElfFileName.clear();
    ProjectFileName.clear();
    SetTabShown(Tab(TMemory::Flash), hasFlash, hasFlash);
    SetTabShown(Tab(TMemory::EEPROM), hasEeprom, hasEeprom);
    ShowImage(TMemory::EEPROM, hasEeprom);
    ShowImage(TMemory::Flash, hasFlash);
    if (hasFlash) tabs_->setCurrentWidget(Tab(TMemory::Flash));
    if (!updi) {
        SetTabShown(Tab(TMemory::UserRow), false, false);
        Project->UserRow.SetSize(0);
        label12v_->setText("   ");
        SetTabShown(Tab(TMemory::BootRow), false, false);
    } else {
        Project->UserRow.SetSize(UserRowSize(*device));
        SetTabShown(Tab(TMemory::UserRow), hasEeprom, hasEeprom);
        ShowImage(TMemory::UserRow, hasEeprom);
        Programmer->Has12VGenerator = false;
        const bool bootRow = device->HasFeature(mask, HasBootRow);
        Project->BootRow.SetSize(bootRow ? 64 : 0);
        SetTabShown(Tab(TMemory::BootRow), bootRow, bootRow);
        ShowImage(TMemory::BootRow, bootRow);
    }

    {
        const QSignalBlocker hardwareBlocker(hardwareSelector_);
        const QSignalBlocker deviceBlocker(deviceSelector_);
        hardwareSelector_->setCurrentIndex(hardwareSelector_->findText(QString::fromStdString(kind)));
        deviceSelector_->setCurrentIndex(deviceSelector_->findText(QString::fromStdString(device->Name)));
    }
    tabs_->setCurrentIndex(0);
    // A page that was already in front is not shown anew, so its caption, which
    // still names the cleared files, is refreshed here.
    if (tabs_->currentWidget() == Tab(TMemory::Flash)) FlashTabShow();

    TProgrammerGlobals& globals = ProgrammerGlobals();
    if (device->HasFeature(mask, OlderDevice)) {
        globals.SckSlowdown = 1;
        SetStatusMessage("", 2, "A slower speed has been selected because an older device was selected");
    }
    if (device->Name == "ATtiny2313") globals.SckSlowdown = 5;
    if (device->Name == "BRIMOTM162" || device->Name == "BRIMOT8515") globals.ResetDelay = 250;
    if (kind == "MORVEX ISP") {
        Programmer->FlashTimeOverride = 0;
        Programmer->EepromTimeOverride = 0;
        Programmer->SaveSettings();
    }
    // The selection is shown before the fuse editor is built on its page, which
    // is not the one shown, and before the waits of the connection.
    if (paintHold.Release()) repaint();
    if (updi) {
        HostUpdiFuseEditor(*device, mask);
        // Saved once the editor has put its bytes into the fuse image: the open
        // below reads the settings back, and would bring the previous device's
        // bytes (its lock among them) back into the image.
        Programmer->SaveSettings();
    } else {
        HostClassicFuseEditor(*device, mask);
    }
    noFusesLabel_->setVisible(!FuseForm && !UpdiFuseForm);
    UpdateActions();

    if (!SkipConnect) OpenAndConnect();
}

void TMainWindow::OpenAndConnect() {
    Programmer->OpenProgrammer();
    label12v_->setText("   ");
    std::string sig;
    Programmer->ConnectTargetEx(true, sig);
}

bool TMainWindow::ChangeDevice(const std::string& deviceName, const std::string& hardwareName) {
    if (!LeaveProject()) return false;
    DeviceChanged = true;
    SelectHardwareAndDevice(deviceName, hardwareName);
    return true;
}

bool TMainWindow::ChangeToDevice(const std::string& deviceName, const std::string& kind) {
    if (kind.empty()) {
        FailOp("No programmer kind programs " + deviceName);
        return false;
    }
    return ChangeDevice(deviceName, kind);
}

std::string TMainWindow::KindToChangeTo(const std::string& deviceName, bool preferJtag) const {
    if (Programmer && DeviceList().FindByNameAndMode(deviceName, Programmer->GetHardwareId()))
        return Programmer->HardwareName;
    return KindForDevice(deviceName, preferJtag);
}

std::string TMainWindow::KindForDevice(const std::string& deviceName, bool preferJtag) {
    const TDeviceList& list = DeviceList();
    if (preferJtag && list.Exists(deviceName, ModeJtag)) return "MORVEX JTAG";
    const std::pair<const char*, std::uint16_t> kinds[] = {
        {"MORVEX ISP", ModeIsp}, {"MORVEX UPDI", ModeUpdi}, {"MORVEX TPI", ModeTpi}, {"MORVEX JTAG", ModeJtag}};
    for (const auto& [kind, mode] : kinds)
        if (list.Exists(deviceName, mode)) return kind;
    return {};
}

std::string TMainWindow::DeviceNameFromSignature(const std::string& sig) const {
    // No signature read yet is no device, not the first one of the list.
    if (sig.empty()) return "Unknown";
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        if (Upper(device.GetSignatureText()).find(sig) != std::string::npos) return device.Name;
    }
    return "Unknown";
}

// A choice that reaches a selector while an operation runs (plug-and-program
// included, which holds the window busy between boards; or a list opened before
// the box was disabled) would replace the programmer under that operation: the
// boxes go back to what is in use.
bool TMainWindow::SelectionRefused() {
    if (!busy_) return false;
    ShowSelectionInUse();
    return true;
}

void TMainWindow::ShowSelectionInUse() {
    const QSignalBlocker hardwareBlocker(hardwareSelector_);
    const QSignalBlocker deviceBlocker(deviceSelector_);
    if (Programmer) {
        hardwareSelector_->setCurrentIndex(hardwareSelector_->findText(QString::fromStdString(Programmer->HardwareName)));
        if (Programmer->Device)
            deviceSelector_->setCurrentIndex(deviceSelector_->findText(QString::fromStdString(Programmer->Device->Name)));
    }
    SelectConnection(lastConnection_);
}

void TMainWindow::HardwareSelectorChange() {
    if (SelectionRefused()) return;
    const std::string kind = hardwareSelector_->currentText().toStdString();
    const std::string device = deviceSelector_->currentText().toStdString();
    if (Programmer && kind == Programmer->HardwareName && Programmer->Device && device == Programmer->Device->Name)
        return;
    if (Programmer && kind == "MORVEX ISP" && Programmer->HardwareName == "MORVEX JTAG")
        prompter_.ShowMessage(TMessageIcon::Information,
                              "When swapping between the JTAG Programmer and Serial Programmer, \r\nyou may have to "
                              "cycle the power on your target board. This is to ensure\r\n that the AVR device has "
                              "exited JTAG mode correctly.");
    if (!ChangeDevice(device, kind)) {
        ShowSelectionInUse();
        return;
    }
    std::string sig;
    Programmer->ConnectTargetEx(false, sig);
    ReportDetectedDevice(sig, TReportHint::Swap);
}

void TMainWindow::DeviceSelectorChange() {
    if (SelectionRefused()) return;
    const std::string kind = hardwareSelector_->currentText().toStdString();
    const std::string device = deviceSelector_->currentText().toStdString();
    if (Programmer && kind == Programmer->HardwareName && Programmer->Device && device == Programmer->Device->Name)
        return;
    if (!ChangeDevice(device, kind)) {
        ShowSelectionInUse();
        return;
    }
    ReportDetectedDevice(Programmer->LastSignature, TReportHint::DeviceChange);
}

void TMainWindow::SelectConnection(int index) {
    const QSignalBlocker blocker(usbConnection_);
    usbConnection_->setCurrentIndex(index);
    lastConnection_ = index;
}

void TMainWindow::USBconnectionChange() {
    if (SelectionRefused() || !Programmer) return;
    const int previous = lastConnection_;
    lastConnection_ = usbConnection_->currentIndex();
    // Reverting ends one frame and reconnects; the command's hold keeps the window
    // locked throughout.
    StartOp("Swapping Programmer", "");
    try {
        Programmer->CloseProgrammer();
        Programmer->OpenProgrammer();
    } catch (const EISPException& e) {
        if (e.Message() != "ISP is not responding, check your communications settings") {
            FailOp(e.Message(), "");
            return;
        }
        SelectConnection(previous);
        FailOp("Reverting to last connection", "");
        Programmer->OpenProgrammer();
    }
    std::string sig;
    try {
        Programmer->ConnectTargetEx(true, sig);
    } catch (const EISPException& e) {
        FailOp(e.Message(), "");
        return;
    }
    ReportDetectedDevice(sig, TReportHint::Swap);
}

void TMainWindow::RequestDeviceSwap(const std::string& sig) {
    pendingSwapSig_ = sig;
    swapPending_ = true;
}

void TMainWindow::RefuseSwapToAnotherKind(const std::string& sig) const {
    const std::string name = DeviceNameFromSignature(sig);
    // A signature of no known device is left to the swap, whose Yes changes nothing.
    if (!Programmer || name == "Unknown" || DeviceList().FindByNameAndMode(name, Programmer->GetHardwareId())) return;
    const std::string kind = KindForDevice(name, false);
    throw EISPException(name + " detected, not a device of this programmer kind", Programmer->HardwareName,
                        kind.empty() ? std::string() : "Select the programmer kind " + kind + " for this device");
}

void TMainWindow::MsgDlgButtonClick(const std::string& sig) {
    if (sig == "FFFFFF" || sig == "010203") return;
    const std::string name = DeviceNameFromSignature(sig);
    const std::string hw =
        ValidHardwareName(Settings->GetString("ENVIRONMENT", "LASTHARDWARE", HardwareRegistry().HardwareList.empty()
                                                                                 ? std::string()
                                                                                 : GetHardware(0).Name));
    if (!ChangeDevice(name, hw)) return;
    EndOp("ISP Initialized; Detected Device: " + name + " with Signature: " + sig,
          "If the device signatures are incorrect please first check the speed in setup screen");
}

void TMainWindow::ProgrammerOptionsExecute() {
    if (!Programmer || !Programmer->HasOptions) return;
    StartOp("Changing ISP Options", "");
    try {
        Programmer->SetupDialog();
    } catch (const EAbort&) {
        FailOp("Options Cancelled", "");
        return;
    }
    std::string sig;
    Programmer->ConnectTargetEx(true, sig);
    ReportDetectedDevice(sig, TReportHint::Startup);
}

void TMainWindow::ProgrammerStatusExecute() {
    if (!Programmer || !Programmer->HasInformation) return;
    StartOp("Status: Retrieving Status", "");
    Programmer->ShowInformation(FileVersionText());
    EndOp("Status: Operation Complete", "");
}

}  // namespace telvari
