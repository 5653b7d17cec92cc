#pragma once

#include <QDialog>
#include <functional>

#include "programmers/protocol/ProgrammerHost.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace telvari {

class THexEdit;
class TPrompter;

// "ISP Configuration": the setup of the USB ISP and USB JTAG programmers.
// Created for one use.
class Tfbrenlow : public QDialog {
    Q_OBJECT

public:
    explicit Tfbrenlow(QWidget* parent = nullptr);

    // Fill puts the driver's values into the controls and Take reads them back;
    // Execute runs the dialog between the two through the prompter and is false,
    // with the values untouched, unless it was closed with "Ok".
    void Fill(const TIspSetupValues& values, const QString& connectionText);
    void Take(TIspSetupValues& values) const;
    bool Execute(TPrompter& prompter, TIspSetupValues& values, const QString& connectionText);

    // Run by the hidden "Advanced" button.
    std::function<void()> OnAdvanced;

    // Set when the operator edits the latency while the dialog is shown.
    bool LatencyChanged = false;

    QLabel* Label2;
    QComboBox* PortSelector;
    QButtonGroup* powerSetting1;
    QComboBox* scksel;
    QCheckBox* AutoSpeed1;
    QLabel* Label7;
    THexEdit* FlashTime;
    THexEdit* EEPROMTime;
    THexEdit* BODResetDelay;
    QCheckBox* PartialWriteBox;
    THexEdit* USBLatency;
    THexEdit* PandP;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    QPushButton* DefaultsButton;
    QPushButton* AdvancedButton;

private:
    void ShowValues(const TIspSetupValues& values);
    void Button3Click();

    // The values the dialog was filled with; "Defaults" takes the device's delays from them.
    TIspSetupValues filled_;
};

}  // namespace telvari
