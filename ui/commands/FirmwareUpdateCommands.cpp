#include "ui/commands/FirmwareUpdateCommands.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/FirmwareUpdateFile.h"
#include "core/Exceptions.h"
#include "programmers/protocol/SmartParallel.h"
#include "ui/dialogs/FirmwareUpdateDialog.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

constexpr const char* UpdateHint = "Unplug extra USB and Use Help Menu -> Firmware Update or Click Reset";

}  // namespace

TFirmwareUpdateCommands::TFirmwareUpdateCommands(TMainWindow& window)
    : QObject(&window),
      ProgramFolder(QCoreApplication::applicationDirPath()),
      window_(window) {
    window.OnTriggered("FirmwareUpdate", [this] { FirmwareUpdate1Click(true); });
    window.SetEnabledRule("FirmwareUpdate", [this] { return FirmwareUpdateUpdate(); });
    window.FirmwareUpdateRequired = [this] { FirmwareUpdate1Click(false); };
}

std::string TFirmwareUpdateCommands::FirmwareFileName() const {
    std::string name;
    try {
        window_.Programmer->GetFirmwareFileName(name);
    } catch (const EISPException&) {
        // Kinds whose firmware this program cannot update have no update file.
        return "";
    }
    return name;
}

TUpdateForm& TFirmwareUpdateCommands::Form() {
    if (!form_) form_ = new TUpdateForm(window_.Prompter(), window_.Host(), &window_);
    return *form_;
}

bool TFirmwareUpdateCommands::FirmwareUpdateUpdate() const {
    if (!window_.Programmer || window_.Busy()) return false;
    const std::string name = FirmwareFileName();
    return !name.empty() && QFileInfo::exists(QDir(ProgramFolder).filePath(QString::fromStdString(name + ".upd")));
}

void TFirmwareUpdateCommands::FirmwareUpdate1Click(bool fromAction) {
    TPrompter& prompter = window_.Prompter();
    if (fromAction) {
        if (!prompter.AskYesNo(TMessageIcon::Information,
                               "The firmware updater will pop up automatically if a firmware update is required.\r\r"
                               "Do you want to continue?")) {
            window_.FailOp("Firmware Updater: Cancelled");
            return;
        }
    } else {
        prompter.ShowMessage(TMessageIcon::Information,
                             "Your ISP needs a firmware update\r\rClick OK to do firmware update");
    }
    TFirmwareUpdate& update = Form().Update;
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(ExpectedFirmwareVersion));
    update.VersionText = digits;
    // The pass phrase is configuration, not code: a site whose update files were
    // made with another phrase sets it in the settings file.
    update.PassPhrase =
        window_.Settings->GetString(UpdatePassPhraseSection, UpdatePassPhraseKey, UpdatePassPhrase);
    update.FileName = QDir(ProgramFolder).filePath(QString("diduvi%1.upd").arg(digits)).toStdString();
    if (!QFileInfo::exists(QString::fromStdString(update.FileName))) {
        window_.FailOp("Firmware Update: Failed. Can not find " + update.FileName);
        return;
    }
    std::string errorText;
    if (!update.PrepareUpdate(errorText)) {
        window_.FailOp("Firmware Update: Failed - " + errorText, UpdateHint);
        return;
    }
    // Only an update that can run leaves the open project (the window selects its
    // programmer and device anew afterwards, which closes it) and the programmer.
    if (!window_.LeaveProject()) {
        window_.FailOp("Firmware Updater: Cancelled");
        return;
    }
    window_.StartOp("Firmware Update: Running Wizard");
    if (window_.Programmer) window_.Programmer->CloseProgrammer();
    RunDialog();
}

void TFirmwareUpdateCommands::RunDialog() {
    // The window takes its programmer back whichever way the dialog ends.
    const auto finish = [this] {
        const bool failed = Form().Update.Failed;
        const auto report = [this, failed] {
            if (failed)
                window_.FailOp("Firmware Update: Failed");
            else
                window_.EndOp("Firmware Update: Complete");
        };
        report();
        window_.DeviceChanged = false;
        window_.SelectHardwareAndDevice(window_.DeviceSelector()->currentText().toStdString(),
                                        window_.HardwareSelector()->currentText().toStdString());
        report();
        Form().hide();
    };
    Form().FormShow(window_.ConnectionSelector()->currentText());
    try {
        window_.Prompter().ExecDialog(Form());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace telvari
