#pragma once

#include <QDialog>
#include <cstdint>

#include "programmers/protocol/ProgrammerHost.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace telvari {

class THexEdit;
class TPrompter;
struct TDevice;

// "UPDI Setup Form": the setup of the UPDI and TPI programmers. Created for one use.
class TUpdiForm : public QDialog {
    Q_OBJECT

public:
    explicit TUpdiForm(QWidget* parent = nullptr);

    // Fill puts the driver's values into the controls, with the 12 V option the
    // device has for the programmer's mode mask, and Take reads them back;
    // Execute runs the dialog between the two through the prompter and is false,
    // with the values untouched, unless it was closed with "OK".
    void Fill(const TUpdiSetupValues& values, const TDevice* device, std::uint16_t modeMask,
              const QString& connectionText);
    void Take(TUpdiSetupValues& values) const;
    bool Execute(TPrompter& prompter, TUpdiSetupValues& values, const TDevice* device, std::uint16_t modeMask,
                 const QString& connectionText);

    // What the operator changed while the dialog was shown.
    bool LatencyChanged = false;
    bool ClockChanged = false;
    bool PowerChanged = false;

    QLabel* Label2;
    QLabel* DeviceLabel;
    QLabel* Label3;
    QComboBox* UpdiClock;
    QButtonGroup* powerSetting;
    THexEdit* USBLatency;
    QWidget* Panel2;
    QCheckBox* Updi12vBox1;
    QLabel* Label5;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

}  // namespace telvari
