#include "ui/commands/FuseCommands.h"

#include <QAction>

#include "core/Exceptions.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

// The window hosts an editor for every device it selects; without one the
// command has no values to work with.
[[noreturn]] void NoEditor() { throw EISPException("No fuse editor for this device", "", ""); }

}  // namespace

TFuseCommands::TFuseCommands(TMainWindow& window) : QObject(&window), window_(window), ops_(*this) {
    ConnectActions();
}

void TFuseCommands::ConnectActions() {
    TMainWindow& w = window_;
    const auto has = [this, &w](unsigned feature) {
        return w.Programmer && w.Project && w.Project->Device && ops_.Has(feature);
    };
    const auto rule = [has, &w](unsigned feature) { return [has, &w, feature] { return has(feature) && w.CanOperate(); }; };
    const auto calibration = [has, &w] {
        return (has(TFuseCommandOps::OneCalibrationByte) || has(TFuseCommandOps::FourCalibrationBytes)) &&
               w.CanOperate();
    };

    w.OnTriggered("ProgramFuses", [this] { ProgramFusesExecute(); });
    w.SetEnabledRule("ProgramFuses", rule(TFuseCommandOps::LowFuse));
    w.OnTriggered("ReadFuses", [this] { ReadFusesExecute(); });
    w.SetEnabledRule("ReadFuses", rule(TFuseCommandOps::FusesReadable));
    w.OnTriggered("ProgramLockbits", [this] { ProgramLockbitsExecute(); });
    w.SetEnabledRule("ProgramLockbits", rule(TFuseCommandOps::LockWritable));
    w.OnTriggered("ReadLockBits", [this] { ReadLockBitsExecute(); });
    w.SetEnabledRule("ReadLockBits", rule(TFuseCommandOps::LockReadable));
    // The calibration commands read the target without an operation of their own.
    w.OnTriggered("ReadCal", [this] {
        const TMainWindow::TBusyHold busy(window_);
        ReadCalExecute();
    });
    w.SetEnabledRule("ReadCal", calibration);
    w.OnTriggered("calibrc", [this] {
        const TMainWindow::TBusyHold busy(window_);
        AutoProgram3Click();
    });
    w.SetEnabledRule("calibrc", calibration);
}

TClassicFuseForm& TFuseCommands::Classic() {
    auto* form = qobject_cast<TClassicFuseForm*>(window_.FuseForm);
    if (!form) NoEditor();
    return *form;
}

TUpdiFusesForm& TFuseCommands::Updi() {
    auto* form = qobject_cast<TUpdiFusesForm*>(window_.UpdiFuseForm);
    if (!form) NoEditor();
    return *form;
}

TVorlaProject& TFuseCommands::Project() { return *window_.Project; }

TISPProgrammer& TFuseCommands::Programmer() { return *window_.Programmer; }

TISPSettings& TFuseCommands::Settings() { return *window_.Settings; }

void TFuseCommands::StartOp(const std::string& msg, const std::string& hint) { window_.StartOp(msg, hint); }

void TFuseCommands::EndOp(const std::string& msg, const std::string& hint) { window_.EndOp(msg, hint); }

void TFuseCommands::FailOp(const std::string& msg, const std::string& hint) { window_.FailOp(msg, hint); }

void TFuseCommands::ShowMessage(const std::string& caption, const std::string& text) {
    window_.Prompter().ShowMessage(TMessageIcon::Information, QString::fromStdString(text),
                                   QString::fromStdString(caption));
}

std::string TFuseCommands::EditorLowFuse() { return Classic().GetLowFuse(); }

std::string TFuseCommands::EditorHighFuse() { return Classic().GetHighFuse(); }

std::string TFuseCommands::EditorExtFuse() { return Classic().GetExtFuse(); }

std::uint8_t TFuseCommands::EditorLockByte() { return Classic().GetLockByte(); }

void TFuseCommands::ShowLowFuse(const std::string& bits) { SetFormLowFuseBits(Classic(), bits); }

void TFuseCommands::ShowHighFuse(const std::string& bits) { SetFormHighFuseBits(Classic(), bits); }

void TFuseCommands::ShowExtFuse(const std::string& bits) { SetFormExtFuseBits(Classic(), bits); }

void TFuseCommands::ShowLockBits(const std::string& bits, const std::string& readLayout) {
    SetFormLockBits(Classic(), bits, readLayout);
}

void TFuseCommands::UpdiEditorToRecord(TUpdiFuseValues& fuses) { Updi().UpdiFusesToRecord(fuses); }

void TFuseCommands::UpdiEditorLoad(const TUpdiFuseValues& fuses) { Updi().LoadFromRecord(fuses); }

std::string TFuseCommands::UpdiSummary() { return Updi().UpdiFuseSummary(); }

bool TFuseCommands::UpdiPinConfirmed() { return Updi().ConfirmPinSetting(); }

void TFuseCommands::ShowFuseTab() { window_.ShowTab(window_.FuseTab()); }

void TFuseCommands::RefreshMemoryViews() {
    window_.RepaintView(TMemory::Flash);
    window_.RepaintView(TMemory::EEPROM);
}

bool TFuseCommands::AskCalibrationLocation(TCalibrationLocation& where) {
    const TDevice& device = *window_.Project->Device;
    Tcalibrcform form(device, &window_);
    return form.Execute(window_.Prompter(), device.FlashSize, device.EepromSize, where.Location, where.Mode);
}

}  // namespace telvari
