#include "ui/dialogs/UpdiSetupDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/UpdiSetupRules.h"
#include "core/Device.h"
#include "ui/dialogs/OkCancelRow.h"
#include "ui/dialogs/SetupDialogControls.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/Prompter.h"

namespace telvari {

TUpdiForm::TUpdiForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("UPDI Setup Form");
    auto* layout = new QVBoxLayout(this);

    auto* idPanel = new QGroupBox(this);
    auto* idLayout = new QHBoxLayout(idPanel);
    auto* idCaption = new QLabel("Programmer ID", idPanel);
    QFont bold = idCaption->font();
    bold.setBold(true);
    idCaption->setFont(bold);
    Label2 = new QLabel(idPanel);
    idLayout->addWidget(idCaption);
    idLayout->addWidget(Label2);
    layout->addWidget(idPanel);

    DeviceLabel = new QLabel(this);
    layout->addWidget(DeviceLabel);
    Label3 = new QLabel("UPDI Clock Speed", this);
    UpdiClock = new QComboBox(this);
    UpdiClock->setEditable(true);
    // Typed text is no clock of its own: the index stays the last one chosen.
    UpdiClock->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(Label3);
    layout->addWidget(UpdiClock);
    // Filling the dialog fires these too and clears the flags afterwards.
    connect(UpdiClock, &QComboBox::editTextChanged, this, [this] { ClockChanged = true; });

    layout->addWidget(NewVoltageGroup(this, "Maximum Current is 150mA", powerSetting));
    connect(powerSetting, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) PowerChanged = true;
    });

    auto* latencyGroup = new QGroupBox("USB Latency Delay", this);
    auto* latencyLayout = new QVBoxLayout(latencyGroup);
    latencyLayout->addWidget(new QLabel("Default is 5. If you get verify errors, increase it.", latencyGroup));
    USBLatency = NewLatencyEntry(latencyGroup);
    USBLatency->SetValue(5);
    latencyLayout->addWidget(USBLatency);
    layout->addWidget(latencyGroup);
    connect(USBLatency, &QLineEdit::textChanged, this, [this] { LatencyChanged = true; });

    Panel2 = new QGroupBox(this);
    auto* panelLayout = new QVBoxLayout(Panel2);
    Updi12vBox1 = new QCheckBox(Panel2);
    Label5 = new QLabel(Panel2);
    panelLayout->addWidget(Updi12vBox1);
    panelLayout->addWidget(Label5);
    layout->addWidget(Panel2);

    layout->addLayout(OkCancelRow(this, OkButton, CancelButton));
}

void TUpdiForm::Fill(const TUpdiSetupValues& values, const TDevice* device, std::uint16_t modeMask,
                     const QString& connectionText) {
    DeviceLabel->setText(device ? QString::fromStdString(device->Name) : QString());
    ShowLatency(USBLatency, values.UsbLatencyText);
    SelectVoltage(powerSetting, values.PowerIndex);
    UpdiClock->clear();
    for (const std::string& text : UpdiClockTexts(values.HardwareName)) UpdiClock->addItem(QString::fromStdString(text));
    UpdiClock->setCurrentIndex(values.ClockIndex < UpdiClock->count() ? values.ClockIndex : -1);
    Label2->setText(connectionText);
    LatencyChanged = false;
    ClockChanged = false;
    PowerChanged = false;

    const TUpdi12VOption option = Updi12VOptionFor(device, modeMask, values.Has12VGenerator);
    Label3->setText(QString::fromStdString(option.ClockLabel));
    Panel2->setVisible(option.PanelVisible);
    Updi12vBox1->setText(QString::fromStdString(option.Caption));
    Updi12vBox1->setToolTip(QString::fromStdString(option.Hint));
    Updi12vBox1->setVisible(option.BoxVisible);
    Updi12vBox1->setEnabled(option.BoxEnabled);
    Label5->setText(QString::fromStdString(option.GeneratorLine));
    Updi12vBox1->setChecked(option.BoxVisible && values.Pulse12V);
}

void TUpdiForm::Take(TUpdiSetupValues& values) const {
    // A stored index the list does not hold stays as it was rather than becoming 255.
    if (UpdiClock->currentIndex() >= 0) values.ClockIndex = static_cast<std::uint8_t>(UpdiClock->currentIndex());
    values.PowerIndex = static_cast<std::uint8_t>(powerSetting->checkedId());
    values.UsbLatencyText = USBLatency->text().toStdString();
    values.Pulse12V = Updi12vBox1->isChecked();
    values.Box12VEnabled = Updi12vBox1->isEnabled();
    // isVisible would also ask whether the dialog itself is on screen.
    values.Box12VVisible = !Updi12vBox1->isHidden();
    values.LatencyChanged = LatencyChanged;
    values.ClockChanged = ClockChanged;
    values.PowerChanged = PowerChanged;
}

bool TUpdiForm::Execute(TPrompter& prompter, TUpdiSetupValues& values, const TDevice* device, std::uint16_t modeMask,
                        const QString& connectionText) {
    Fill(values, device, modeMask, connectionText);
    if (prompter.ExecDialog(*this) != QDialog::Accepted) return false;
    Take(values);
    return true;
}

}  // namespace telvari
