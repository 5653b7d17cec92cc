#include "ui/dialogs/UsbParametersDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/OkCancelRow.h"
#include "ui/dialogs/SetupDialogControls.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/Prompter.h"

namespace telvari {

TUSBtestfrm::TUSBtestfrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("USBtestfrm");
    auto* form = new QFormLayout;
    BaudRate = new QComboBox(this);
    for (const char* rate : {"300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200",
                             "230400", "460800", "921600"})
        BaudRate->addItem(rate);
    LatencyTime = NewDecimalEntry(this);
    // The transfer sizes are kept in 16 bits.
    InBuffSize = NewDecimalEntry(this, 5, 0xFFFF);
    OutBuffSize = NewDecimalEntry(this, 5, 0xFFFF);
    Timeoutdelay = NewDecimalEntry(this);
    form->addRow("Baud Rate", BaudRate);
    form->addRow("Latency Time", LatencyTime);
    form->addRow("InBufffer Size", InBuffSize);
    form->addRow("OutBuffer Size", OutBuffSize);
    form->addRow("USB Timeout delay", Timeoutdelay);

    QHBoxLayout* buttons = OkCancelRow(this, OkButton, CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    BaudRate->setCurrentText("921600");
    LatencyTime->SetValue(8);
    InBuffSize->SetValue(32768);
    OutBuffSize->SetValue(32768);
    Timeoutdelay->SetValue(500);
    StoreTransferValues();
}

bool TUSBtestfrm::Execute(TPrompter& prompter) {
    if (prompter.ExecDialog(*this) != QDialog::Accepted) return false;
    StoreTransferValues();
    TimeoutValue = Timeoutdelay->Value();
    return true;
}

void TUSBtestfrm::StoreTransferValues() {
    BaudValue = BaudRate->currentText().toUInt();
    LatencyValue = LatencyTime->Value();
    InSizeValue = static_cast<std::uint16_t>(InBuffSize->Value());
    OutSizeValue = static_cast<std::uint16_t>(OutBuffSize->Value());
}

}  // namespace telvari
