#include "ui/dialogs/IspSetupDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/IspSetupRules.h"
#include "ui/dialogs/OkCancelRow.h"
#include "ui/dialogs/SetupDialogControls.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

QGroupBox* NewGroup(const QString& title, QWidget* parent, QLayout*& layout) {
    auto* group = new QGroupBox(title, parent);
    layout = new QVBoxLayout(group);
    return group;
}

}  // namespace

Tfbrenlow::Tfbrenlow(QWidget* parent) : QDialog(parent) {
    setWindowTitle("ISP Configuration");
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    QLayout* box = nullptr;
    left->addWidget(NewGroup("Communications Device", this, box));
    Label2 = new QLabel("Select Programmer.", this);
    PortSelector = new QComboBox(this);
    box->addWidget(Label2);
    box->addWidget(PortSelector);

    left->addWidget(NewVoltageGroup(this, "Maximum output current is 150mA", powerSetting1));

    left->addWidget(NewGroup("Programmer ISP Speed", this, box));
    scksel = new QComboBox(this);
    AutoSpeed1 = new QCheckBox("Detect Fastest Speed", this);
    Label7 = new QLabel(this);
    Label7->setWordWrap(true);
    Label7->setStyleSheet("color: red");
    box->addWidget(scksel);
    box->addWidget(AutoSpeed1);
    box->addWidget(Label7);
    connect(AutoSpeed1, &QCheckBox::toggled, this, [this](bool checked) { scksel->setEnabled(!checked); });

    auto* timings = new QGroupBox("Device Programming Options", this);
    auto* timingLayout = new QFormLayout(timings);
    timingLayout->addRow(new QLabel("Override Default Programming Timings (milliseconds):", timings));
    FlashTime = NewDecimalEntry(this, 3, 255);
    EEPROMTime = NewDecimalEntry(this, 3, 255);
    timingLayout->addRow("FLASH/PAGE:", FlashTime);
    timingLayout->addRow("EEPROM:", EEPROMTime);
    PartialWriteBox = new QCheckBox("Skip FF's in EEPROM Writes\\verify", this);
    PartialWriteBox->setChecked(true);
    timingLayout->addRow(PartialWriteBox);
    right->addWidget(timings);

    right->addWidget(NewGroup("Brown Out Reset Delay", this, box));
    BODResetDelay = NewDecimalEntry(this, 5, 0xFFFF);
    box->addWidget(BODResetDelay);

    right->addWidget(NewGroup("USB Latency Delay", this, box));
    auto* latencyText = new QLabel(
        "As default this is set to 5. On some PC's lower values may improve transfer speeds, but can reduce "
        "reliability.",
        this);
    latencyText->setWordWrap(true);
    USBLatency = NewLatencyEntry(this);
    box->addWidget(latencyText);
    box->addWidget(USBLatency);
    // Filling the dialog sets the text too and clears the flag afterwards.
    connect(USBLatency, &QLineEdit::textChanged, this, [this] { LatencyChanged = true; });

    right->addWidget(NewGroup("Plug And Prog Delay", this, box));
    PandP = NewDecimalEntry(this, 0, 10000);
    box->addWidget(PandP);

    QHBoxLayout* buttons = OkCancelRow(this, OkButton, CancelButton, QStringLiteral("Ok"));
    DefaultsButton = new QPushButton("Defaults", this);
    AdvancedButton = new QPushButton("Advanced", this);
    AdvancedButton->hide();
    connect(DefaultsButton, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(AdvancedButton, &QPushButton::clicked, this, [this] {
        if (OnAdvanced) OnAdvanced();
    });
    buttons->insertWidget(0, AdvancedButton);
    buttons->insertWidget(0, DefaultsButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
}

void Tfbrenlow::Fill(const TIspSetupValues& values, const QString& connectionText) {
    filled_ = values;
    scksel->clear();
    for (const std::string& text : IspSpeedTexts(values.LinkType)) scksel->addItem(QString::fromStdString(text));
    const TIspSetupLayout layout = IspSetupLayoutFor(values);
    AutoSpeed1->setVisible(layout.AutoSpeedVisible);
    if (layout.AutoSpeedVisible) AutoSpeed1->setChecked(values.AutoSpeed);
    scksel->setEnabled(layout.SpeedListEnabled);
    Label7->setText(QString::fromStdString(values.SpeedAdvice));

    TIspSetupValues shown = values;
    shown.FlashTime = ShownDelay(values.FlashTime, values.DeviceFlashDelay);
    shown.EepromTime = ShownDelay(values.EepromTime, values.DeviceEepromDelay);
    ShowValues(shown);
    LatencyChanged = false;

    FlashTime->setEnabled(layout.TimingsEnabled);
    EEPROMTime->setEnabled(layout.TimingsEnabled);
    BODResetDelay->setEnabled(layout.TimingsEnabled);
    PortSelector->setVisible(layout.PortListVisible);
    if (!layout.PortListVisible) Label2->setText(connectionText);
}

void Tfbrenlow::ShowValues(const TIspSetupValues& values) {
    PartialWriteBox->setChecked(values.PartialWrite);
    SelectVoltage(powerSetting1, values.PowerIndex);
    BODResetDelay->SetValue(values.ResetDelay);
    scksel->setCurrentIndex(values.SpeedIndex < scksel->count() ? values.SpeedIndex : 0);
    FlashTime->SetValue(values.FlashTime);
    EEPROMTime->SetValue(values.EepromTime);
    ShowLatency(USBLatency, values.UsbLatencyText);
    PandP->SetValue(values.PlugAndProgDelay);
}

void Tfbrenlow::Take(TIspSetupValues& values) const {
    // The port list has no entries on any link a registered kind opens.
    values.PortIndex = PortSelector->currentIndex();
    values.SpeedIndex = static_cast<std::uint8_t>(scksel->currentIndex());
    values.EepromTime = static_cast<std::uint8_t>(EEPROMTime->Value());
    values.FlashTime = static_cast<std::uint8_t>(FlashTime->Value());
    values.ResetDelay = static_cast<std::uint16_t>(BODResetDelay->Value());
    values.PartialWrite = PartialWriteBox->isChecked();
    values.AutoSpeed = AutoSpeed1->isChecked();
    values.PowerIndex = static_cast<std::uint8_t>(powerSetting1->checkedId());
    values.UsbLatencyText = USBLatency->text().toStdString();
    values.PlugAndProgDelay = static_cast<int>(PandP->Value());
    values.LatencyChanged = LatencyChanged;
}

bool Tfbrenlow::Execute(TPrompter& prompter, TIspSetupValues& values, const QString& connectionText) {
    Fill(values, connectionText);
    if (prompter.ExecDialog(*this) != QDialog::Accepted) return false;
    Take(values);
    return true;
}

void Tfbrenlow::Button3Click() {
    TIspSetupValues values = filled_;
    Take(values);
    ApplyIspDefaults(values);
    ShowValues(values);
    LatencyChanged = values.LatencyChanged;
}

}  // namespace telvari
