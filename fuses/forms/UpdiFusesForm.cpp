#include "fuses/forms/UpdiFusesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "fuses/UpdiFuseTexts.h"
#include "fuses/forms/EditHexForm.h"
#include "fuses/forms/FlowLayout.h"
#include "fuses/forms/HexByteEdit.h"
#include "fuses/forms/ListFit.h"
#include "programmers/protocol/ISPProgrammer.h"

namespace telvari {

namespace {

constexpr std::array<std::size_t, 6> SummaryFuses = {0, 1, 2, 4, 5, 6};
constexpr std::array<const char*, 6> SummaryTitles = {"FUSE00: WDTCFG",  "FUSE01: BODCFG",  "FUSE02: OSCCFG",
                                                      "FUSE04: TCD0CFG", "FUSE05: SYSCFG0", "FUSE06: SYSCFG1"};
constexpr std::array<const char*, 7> ValueLabelNames = {"fuse0Val", "fuse1val", "fuse2val", "", "fuse4val",
                                                        "fuse5val", "fuse6val"};
constexpr int FuseEntryDigits = 2;
constexpr int GroupSpacing = 6;

QString Text(const std::string& text) { return QString::fromStdString(text); }

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

QGroupBox* Group(const char* title, QWidget* parent) {
    auto* group = new QGroupBox(QString::fromLatin1(title), parent);
    QFont font = group->font();
    font.setBold(true);
    group->setFont(font);
    new QVBoxLayout(group);
    return group;
}

void Add(QGroupBox* group, QWidget* widget) { group->layout()->addWidget(widget); }

void ShowList(QComboBox* box, const TUpdiList& list) {
    const QSignalBlocker blocker(box);
    QStringList items;
    for (const std::string& item : list.Items) items << Text(item);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    if (shown != items) {
        box->clear();
        box->addItems(items);
    }
    box->setCurrentIndex(list.Index);
    box->setVisible(list.Visible);
}

void ShowCheck(QCheckBox* box, const TUpdiCheck& check) {
    const QSignalBlocker blocker(box);
    box->setChecked(check.Checked);
    box->setVisible(check.Visible);
}

}  // namespace

TUpdiFusesForm::TUpdiFusesForm(const TDevice& device, TISPProgrammer* programmer, TFusePrompts* prompts,
                               QWidget* parent)
    : TFuseEditorForm(parent),
      programmer_(programmer),
      model_(device, prompts, [this](std::size_t index, std::uint8_t value) { Mirror(index, value); }) {
    BuildControls();
    ShowControls();
}

TUpdiFusesForm::~TUpdiFusesForm() = default;

void TUpdiFusesForm::SetProgrammer(TISPProgrammer* programmer) { programmer_ = programmer; }

void TUpdiFusesForm::Mirror(std::size_t index, std::uint8_t value) {
    // FUSE3 and FUSE9 belong to the record alone; the model never changes them.
    if (programmer_ != nullptr) programmer_->UpdiFuses[index] = value;
}

template <typename Change>
void TUpdiFusesForm::Changed(Change change) {
    change();
    ShowControls();
}

void TUpdiFusesForm::BuildControls() {
    auto list = [this](QComboBox*& box, const char* name, auto change) {
        box = Named(new QComboBox(this), name);
        connect(box, &QComboBox::activated, this, [this, change](int item) { Changed([&] { (model_.*change)(item); }); });
        return box;
    };
    auto check = [this](QCheckBox*& box, const char* name, const char* caption, auto change) {
        box = Named(new QCheckBox(QString::fromLatin1(caption), this), name);
        connect(box, &QCheckBox::clicked, this,
                [this, change](bool checked) { Changed([&] { (model_.*change)(checked); }); });
        return box;
    };
    auto label = [this](const char* text, const char* name = "") {
        return Named(new QLabel(QString::fromLatin1(text), this), name);
    };

    QGroupBox* watchdog = Group("FUSE00: WDTCFG", this);
    Add(watchdog, label("WDT Timeout Period (WDPER)"));
    Add(watchdog, list(wdtTimeout_, "WdtTimeout", &TUpdiFuseModel::ChangeWdtTimeout));
    Add(watchdog, label("WDT Window Timeout (WDWPER)"));
    Add(watchdog, list(wdWindow_, "WDWindow", &TUpdiFuseModel::ChangeWdWindow));

    QGroupBox* bod = Group("FUSE01: BODCFG", this);
    Add(bod, label("LVL"));
    Add(bod, list(bodLevel_, "BODdetlevel", &TUpdiFuseModel::ChangeBodLevel));
    Add(bod, check(sampleFrequency_, "sampfreq1", "Sample Frequency is 1KHz", &TUpdiFuseModel::ChangeSampleFrequency));
    Add(bod, label("BOD Active"));
    Add(bod, list(bodActive_, "BodActive", &TUpdiFuseModel::ChangeBodActive));
    Add(bod, label("BOD in Sleep"));
    Add(bod, list(bodSleep_, "BodSleep", &TUpdiFuseModel::ChangeBodSleep));

    QGroupBox* osc = Group("FUSE02: OSCCFG", this);
    Add(osc, check(oscLock_, "osclock", "Cal Registers Accessable", &TUpdiFuseModel::ChangeOscLock));
    Add(osc, oscLabel_ = label("", "Label14"));
    Add(osc, list(oscFrequency_, "oscFreq", &TUpdiFuseModel::ChangeOscFrequency));

    QGroupBox* tcd = Group("FUSE04: TDC0CFG", this);
    fuse04_ = Named(new QListWidget(this), "fuse04");
    for (const std::string& item : Fuse04Items()) {
        auto* entry = new QListWidgetItem(Text(item), fuse04_);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
    connect(fuse04_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = fuse04_->row(item);
        const bool checked = item->checkState() == Qt::Checked;
        Changed([&] { model_.ChangeFuse04(row, checked); });
    });
    Add(tcd, fuse04_);
    // Measured in the group's bold font.
    FitListToItems(fuse04_);
    Add(tcd, fuse04Note_ = label("", "Label25"));

    QGroupBox* system0 = Group("FUSE05: SYSCFG0", this);
    Add(system0, crcSourceLabel_ = label("CRCSRC", "Label30"));
    Add(system0, list(crcSource_, "crcSrc", &TUpdiFuseModel::ChangeCrcSource));
    Add(system0, check(bootCrc_, "crcBootDis", "Boot CRC before Reset", &TUpdiFuseModel::ChangeBootCrc));
    Add(system0, check(appCrc_, "crcAppDis", "App CRC before Reset", &TUpdiFuseModel::ChangeAppCrc));
    Add(system0, check(crc32_, "crcsel1", "CRC32", &TUpdiFuseModel::ChangeCrc32));
    Add(system0, pinLabel_ = label("TOUTDIS", "Label27"));
    Add(system0, list(timeoutDisable_, "toutdis", &TUpdiFuseModel::ChangeTimeoutDisable));
    Add(system0, list(updiPin_, "UpdiPinCFG", &TUpdiFuseModel::ChangeUpdiPin));
    Add(system0, resetPinLabel_ = label("Reset PIN Configuration"));
    Add(system0, list(resetPin_, "rstPinCfg", &TUpdiFuseModel::ChangeResetPin));
    Add(system0, check(eepromSave_, "eesave", "Save EEPROM", &TUpdiFuseModel::ChangeEepromSave));
    eepromSave_->setToolTip(tr("IGNORED IF CHIP IS LOCKED"));
    Add(system0, check(saveBootRow_, "saveBootrow", "Save Bootrow", &TUpdiFuseModel::ChangeSaveBootRow));

    QGroupBox* system1 = Group("FUSE06: SYSCFG1", this);
    Add(system1, label("SUT "));
    Add(system1, list(startUpTime_, "sut", &TUpdiFuseModel::ChangeStartUpTime));
    Add(system1, supplyLabel_ = label("MVSYSCFG", "Label28"));
    Add(system1, list(supplyConfig_, "mvsyscfg", &TUpdiFuseModel::ChangeSupplyConfig));

    lockTitle_ = label("FUSE0A: LOCKBITS", "label24");
    QFont bold = lockTitle_->font();
    bold.setBold(true);
    lockTitle_->setFont(bold);
    check(lock_, "lockbit", "Lock Device", &TUpdiFuseModel::ChangeLock);

    // The groups take as many rows as the page's width needs: side by side they
    // are wider than the window.
    auto* upper = new TFlowLayout(GroupSpacing);
    for (QWidget* group : std::initializer_list<QWidget*>{watchdog, bod, osc, tcd, system0, system1})
        upper->addWidget(group);
    auto* lockPanel = new QWidget(this);
    auto* lockBox = new QVBoxLayout(lockPanel);
    lockBox->addWidget(lockTitle_);
    lockBox->addWidget(lock_);
    lockBox->addStretch();
    upper->addWidget(lockPanel);

    auto* summary = new QGridLayout;
    int row = 0;
    for (std::size_t i = 0; i < SummaryFuses.size(); ++i, ++row) {
        const std::size_t fuse = SummaryFuses[i];
        QLabel* title = label(SummaryTitles[i]);
        if (fuse == 4) fuse4Title_ = Named(title, "Label18");
        valueLabels_[fuse] = label("", ValueLabelNames[fuse]);
        summary->addWidget(title, row, 0);
        summary->addWidget(valueLabels_[fuse], row, 1);
    }
    fuse7Title_ = label("", "Label21");
    fuse7_ = Named(new THexByteEdit(FuseEntryDigits, false, this), "fuse7_append");
    connect(fuse7_, &QLineEdit::textEdited, this, [this] { Changed([&] { model_.ChangeFuse7(fuse7_->Value()); }); });
    fuse8Title_ = label("", "Label22");
    fuse8_ = Named(new THexByteEdit(FuseEntryDigits, false, this), "fuse8_bootend");
    connect(fuse8_, &QLineEdit::textEdited, this, [this] { Changed([&] { model_.ChangeFuse8(fuse8_->Value()); }); });
    summary->addWidget(fuse7Title_, row, 0);
    summary->addWidget(fuse7_, row++, 1);
    summary->addWidget(fuse8Title_, row, 0);
    summary->addWidget(fuse8_, row++, 1);
    summaryLockTitle_ = label("", "Label23");
    lockDisplay_ = label("", "lockbitsVal");
    summary->addWidget(summaryLockTitle_, row, 0);
    summary->addWidget(lockDisplay_, row, 1);

    deviceName_ = label("", "Label29");
    deviceName_->setFont(bold);
    auto* editHex = Named(new QPushButton(tr("Edit HEX"), this), "editHexButton");
    connect(editHex, &QPushButton::clicked, this, &TUpdiFusesForm::editHexButtonClick);
    auto* defaults = Named(new QPushButton(tr("Defaults"), this), "DefaultsButton");
    connect(defaults, &QPushButton::clicked, this, &TUpdiFusesForm::LoadDefaults);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(upper);
    column->addLayout(summary);
    column->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ScrollingBody(body), 1);
    layout->addWidget(deviceName_);
    layout->addWidget(label("Program/Read Fuses AND Lockbits"));
    layout->addLayout(CommandRow(editHex, defaults));
}

void TUpdiFusesForm::ShowControls() {
    const TUpdiControls& c = model_.Controls();
    ShowList(wdtTimeout_, c.WdtTimeout);
    ShowList(wdWindow_, c.WdWindow);
    ShowList(bodLevel_, c.BodLevel);
    ShowCheck(sampleFrequency_, c.SampleFrequency);
    ShowList(bodActive_, c.BodActive);
    ShowList(bodSleep_, c.BodSleep);
    ShowCheck(oscLock_, c.OscLock);
    ShowList(oscFrequency_, c.OscFrequency);
    oscLabel_->setText(Text(c.OscLabel));
    {
        const QSignalBlocker blocker(fuse04_);
        for (int k = 0; k < fuse04_->count(); ++k)
            fuse04_->item(k)->setCheckState(c.Fuse04Checked[k] ? Qt::Checked : Qt::Unchecked);
        fuse04_->setVisible(c.Fuse04Visible);
    }
    fuse04Note_->setText(Text(c.Fuse04Note));
    fuse4Title_->setText(Text(c.Fuse04Title));
    ShowList(crcSource_, c.CrcSource);
    crcSourceLabel_->setText(Text(c.CrcSourceLabel));
    ShowCheck(bootCrc_, c.BootCrc);
    ShowCheck(appCrc_, c.AppCrc);
    ShowCheck(crc32_, c.Crc32);
    ShowList(timeoutDisable_, c.TimeoutDisable);
    ShowList(updiPin_, c.UpdiPin);
    pinLabel_->setText(Text(c.PinLabel));
    pinLabel_->setVisible(c.PinLabelVisible);
    ShowList(resetPin_, c.ResetPin);
    resetPinLabel_->setVisible(c.ResetPin.Visible);
    ShowCheck(eepromSave_, c.EepromSave);
    ShowCheck(saveBootRow_, c.SaveBootRow);
    ShowList(startUpTime_, c.StartUpTime);
    ShowList(supplyConfig_, c.SupplyConfig);
    supplyLabel_->setVisible(c.SupplyConfig.Visible);
    lockTitle_->setText(Text(c.LockTitle));
    summaryLockTitle_->setText(Text(c.LockTitle));
    const QString hint = c.LockHintShown ? QString::fromLatin1(DxLockHint) : QString();
    lockTitle_->setToolTip(hint);
    summaryLockTitle_->setToolTip(hint);
    ShowCheck(lock_, c.Lock);
    lockDisplay_->setText(Text(c.LockDisplay));
    for (std::size_t fuse : SummaryFuses) valueLabels_[fuse]->setText(Text(model_.ValueLabel(fuse)));
    fuse7Title_->setText(Text(c.Fuse7Title));
    fuse8Title_->setText(Text(c.Fuse8Title));
    for (auto [edit, index] : {std::pair{fuse7_, std::size_t{7}}, std::pair{fuse8_, std::size_t{8}}}) {
        const std::uint8_t value = ParseFuseText(model_.FuseText(index));
        if (edit->Value() != value || edit->text().isEmpty()) {
            const QSignalBlocker blocker(edit);
            edit->SetValue(value);
        }
    }
    deviceName_->setText(Text(c.DeviceName));
}

void TUpdiFusesForm::LoadDefaults() { Changed([this] { model_.LoadDefaults(); }); }

void TUpdiFusesForm::LoadFromRecord(const TUpdiFuseValues& fuses) {
    Changed([&] { model_.LoadFromRecord(fuses); });
}

void TUpdiFusesForm::UpdiFusesToRecord(TUpdiFuseValues& fuses) const { fuses = model_.ToRecord(); }

std::string TUpdiFusesForm::UpdiFuseSummary() const { return model_.Summary(); }

void TUpdiFusesForm::SetFuseText(std::size_t index, const std::string& text) { model_.SetFuseText(index, text); }

void TUpdiFusesForm::RefreshControls() { Changed([this] { model_.RefreshControls(); }); }

void TUpdiFusesForm::ShowLockBits() { Changed([this] { model_.ShowLockBits(); }); }

void TUpdiFusesForm::showEvent(QShowEvent* event) {
    // A window restored by the system shows nothing new.
    if (!event->spontaneous()) RefreshControls();
    TFuseEditorForm::showEvent(event);
}

void TUpdiFusesForm::editHexButtonClick() {
    TeditHexForm dialog(model_, this);
    if (!RunDialog(dialog)) return;
    Changed([&] { model_.ApplyHexEntries(dialog.Entries()); });
}

}  // namespace telvari
