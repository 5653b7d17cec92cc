#pragma once

#include <QDialog>
#include <cstdint>

class QComboBox;
class QPushButton;

namespace telvari {

class THexEdit;
class TPrompter;

// "USBtestfrm": the USB bridge parameters. One instance lives as long as the
// window, so the values and the controls keep what the operator last confirmed.
class TUSBtestfrm : public QDialog {
    Q_OBJECT

public:
    explicit TUSBtestfrm(QWidget* parent = nullptr);

    // Runs the dialog through the prompter; on "OK" stores the values and is true.
    bool Execute(TPrompter& prompter);

    std::uint32_t BaudValue = 0;
    std::uint32_t LatencyValue = 0;
    std::uint16_t InSizeValue = 0;
    std::uint16_t OutSizeValue = 0;
    std::uint32_t TimeoutValue = 0;

    QComboBox* BaudRate;
    THexEdit* LatencyTime;
    THexEdit* InBuffSize;
    THexEdit* OutBuffSize;
    THexEdit* Timeoutdelay;
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    void StoreTransferValues();
};

}  // namespace telvari
