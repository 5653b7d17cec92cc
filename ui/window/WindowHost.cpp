#include "ui/window/WindowHost.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>

#include "core/Exceptions.h"
#include "ui/dialogs/InformationDialog.h"
#include "ui/dialogs/IspSetupDialog.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/dialogs/UpdiSetupDialog.h"
#include "ui/dialogs/UsbParametersDialog.h"
#include "ui/window/DebugOutput.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

TWindowHost::TWindowHost(TMainWindow& window) : window_(window) {}

TUSBtestfrm& TWindowHost::UsbParameters() {
    if (!usbParameters_) usbParameters_ = new TUSBtestfrm(&window_);
    return *usbParameters_;
}

void TWindowHost::ProcessMessages() { QCoreApplication::processEvents(); }

bool TWindowHost::AbortRequested() {
    // A command that disabled the Abort button (Flash programming among them)
    // must not be cut inside a wait by an abort asked before it did so.
    return window_.AbortRequested && window_.Action("ResetIt")->isEnabled();
}

void TWindowHost::AddStatusLine(const std::string& line) {
    window_.StatusList()->AddLine(QString::fromStdString(line));
}

void TWindowHost::ShowMessage(TMessageIcon icon, const std::string& text) {
    window_.Prompter().ShowMessage(icon, QString::fromStdString(text));
}

bool TWindowHost::AskYesNo(TMessageIcon icon, const std::string& text, TDefaultButton button) {
    return window_.Prompter().AskYesNo(icon, QString::fromStdString(text), {}, button);
}

void TWindowHost::OfferDeviceSwap(const std::string& message, const std::string& signature) {
    if (window_.DontAskAgain) return;
    window_.RefuseSwapToAnotherKind(signature);
    const TSwapAnswer answer = window_.Prompter().AskDeviceSwap(QString::fromStdString(message), window_.DontAskAgain);
    if (answer.DontAsk != window_.DontAskAgain) window_.SetViewOption(TViewOption::SignatureCheck, !answer.DontAsk);
    if (!answer.Yes) return;
    window_.RequestDeviceSwap(signature);
    throw ESwapAccepted(window_.DeviceNameFromSignature(signature));
}

int TWindowHost::ConnectionIndex() { return window_.ConnectionSelector()->currentIndex(); }

std::string TWindowHost::ConnectionText() { return window_.ConnectionSelector()->currentText().toStdString(); }

void TWindowHost::SetConnections(const std::vector<std::string>& serialNumbers) {
    QComboBox* box = window_.ConnectionSelector();
    const QSignalBlocker blocker(box);
    box->clear();
    for (const std::string& serial : serialNumbers) box->addItem(QString::fromStdString(serial));
    box->setCurrentIndex(-1);
}

void TWindowHost::SelectConnection(int index) { window_.SelectConnection(index); }

bool TWindowHost::ViewOption(TViewOption option) { return window_.ViewOption(option); }

void TWindowHost::SetViewOption(TViewOption option, bool checked) { window_.SetViewOption(option, checked); }

std::string TWindowHost::DeviceNameFromSignature(const std::string& signature) {
    return window_.DeviceNameFromSignature(signature);
}

bool TWindowHost::ExecuteIspSetup(TIspSetupValues& values) {
    Tfbrenlow dialog(&window_);
    dialog.OnAdvanced = [this] { ShowUsbParameters(); };
    return dialog.Execute(window_.Prompter(), values, QString::fromStdString(ConnectionText()));
}

bool TWindowHost::ExecuteUpdiSetup(TUpdiSetupValues& values) {
    const TDevice* device = window_.Project ? window_.Project->Device : nullptr;
    const std::uint16_t mask = window_.Programmer ? window_.Programmer->GetHardwareId() : 0;
    TUpdiForm dialog(&window_);
    return dialog.Execute(window_.Prompter(), values, device, mask, QString::fromStdString(ConnectionText()));
}

void TWindowHost::ShowUsbParameters() {
    if (!UsbParameters().Execute(window_.Prompter()) || !window_.Programmer) return;
    // Runs from a button of an open dialog: a failing reopen is reported by the
    // central handler instead of unwinding through the dialog's event loop.
    window_.RunCommand([this] {
        window_.Programmer->CloseProgrammer();
        window_.Programmer->OpenProgrammer();
    });
}

void TWindowHost::ShowInformation(const std::string& softwareRevision, const std::string& firmwareRevision,
                                  const std::vector<std::string>& lines) {
    TFISPStat dialog(&window_);
    dialog.ShowInfo(window_.Prompter(), softwareRevision, firmwareRevision, lines);
}

TSerialNumberValues TWindowHost::SerialNumberValues() { return window_.SerialNum->Values(); }

void TWindowHost::SetSerialNumberValues(const TSerialNumberValues& values) { window_.SerialNum->SetValues(values); }

void TWindowHost::Show12VState(const std::string& text) { window_.Label12v()->setText(QString::fromStdString(text)); }

void TWindowHost::DebugLog(const std::string& text) { telvari::DebugLog(text); }

}  // namespace telvari
