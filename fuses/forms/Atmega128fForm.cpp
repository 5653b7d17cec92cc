#include "fuses/forms/Atmega128fForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "fuses/FamilyLockBits.h"
#include "fuses/forms/FamilyWidgets.h"

namespace telvari {

namespace {

// The clock list's text until the device's lines fill it.
constexpr const char* ClockSourceEmptyText = "Calibrated Internal RC Oscillator 8MHz";

}  // namespace

TAtmega128fForm::TAtmega128fForm(const TDevice& device, std::uint16_t modeMask, TFusePrompts* prompts, QWidget* parent)
    : TFamilyFuseForm(device, modeMask, {}, parent, modeMask == ModeTpi, prompts) {
    auto* pages = new QTabWidget(this);
    pages->setObjectName("FusePages");
    pages->setTabPosition(QTabWidget::East);
    // The side captions show whole: the page grows to their length and scrolls.
    pages->setUsesScrollButtons(false);
    pages->setElideMode(Qt::ElideNone);
    pages->addTab(BuildFusesTab(), tr("Fuses"));
    // A lone "&" marks a shortcut letter in a tab's caption; doubled it shows.
    pages->addTab(BuildLockTab(), tr("Lockbits && Boot Options"));
    AddEditorBody(pages);
    ShowControls();
}

QWidget* TAtmega128fForm::BuildFusesTab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    TAtmega128fControls& c = model_.Controls();

    generalOptions_ = NewCheckList("GeneralOptions", false, page);
    connect(generalOptions_, &QListWidget::itemChanged, this, &TAtmega128fForm::GeneralOptionsClick);
    sutList_ = NewCheckList("SutList", false, page);
    connect(sutList_, &QListWidget::itemChanged, this, &TAtmega128fForm::SutListClick);
    label8_ = NewFamilyLabel(tr("SUT:"), "Label8", page);
    column->addWidget(NewFamilyLabel(tr("General Options:"), "Label4", page));
    column->addWidget(generalOptions_);
    column->addWidget(label8_);
    column->addWidget(sutList_);

    auto radio = [&](TRadioGroup*& group, const QString& title, const char* name, TFamilyChoice& choice) {
        group = new TRadioGroup(title, name, page);
        connect(group, &TRadioGroup::Activated, this, [this, &choice](int index) { Picked(choice, index); });
        column->addWidget(group);
    };
    auto list = [&](QComboBox*& box, QLabel*& label, const QString& caption, const char* labelName, const char* name,
                    TFamilyChoice& choice, QWidget* parent, QBoxLayout* into) {
        box = NewChoiceList(name, parent);
        label = NewFamilyLabel(caption, labelName, parent);
        connect(box, &QComboBox::activated, this, [this, &choice](int index) { Picked(choice, index); });
        into->addWidget(label);
        into->addWidget(box);
    };
    radio(bodLevel_, tr("Brown Out Level:"), "BodLevel", c.BodLevel);
    list(bodDetLevel_, label11_, tr("Brown-out trigger level:"), "Label11", "BODdetlevel", c.BODdetlevel, page, column);
    radio(bodPD_, tr("BOD PD Fuses"), "BodPD", c.BodPD);
    radio(bodAct_, tr("BOD ACT Fuses"), "bodAct", c.bodAct);
    list(ulpFrequency_, label16_, tr("ULP Frequency"), "Label16", "ULPFrequency", c.ULPFrequency, page, column);

    clockGroup_ = new QGroupBox(page);
    clockGroup_->setObjectName("ClockGroup");
    auto* clock = new QVBoxLayout(clockGroup_);
    clockSource_ = NewChoiceList("ClockSource", clockGroup_);
    clockSource_->setPlaceholderText(tr(ClockSourceEmptyText));
    connect(clockSource_, &QComboBox::activated, this, [this](int item) { ClockSourceChange(item); });
    label13_ = NewFamilyLabel({}, "Label13", clockGroup_);
    label3_ = NewFamilyLabel({}, "Label3", clockGroup_);
    cksel_ = NewCheckList("CKSEL", true, clockGroup_);
    for (QWidget* w : std::initializer_list<QWidget*>{label13_, clockSource_, label3_, cksel_}) clock->addWidget(w);
    column->addWidget(clockGroup_);

    column->addWidget(NewFamilyLabel(tr("NOTES:"), "Label12", page));
    messageLab_ = NewFamilyLabel({}, "MessageLab", page);
    messageLab_->setWordWrap(true);
    column->addWidget(messageLab_);
    column->addStretch();
    return page;
}

QWidget* TAtmega128fForm::BuildLockTab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    TAtmega128fControls& c = model_.Controls();
    auto list = [&](QComboBox*& box, QLabel* label, const char* name, TFamilyChoice& choice) {
        box = NewChoiceList(name, page);
        connect(box, &QComboBox::activated, this, [this, &choice](int index) { Picked(choice, index); });
        column->addWidget(label);
        column->addWidget(box);
    };
    list(lb_, NewFamilyLabel(tr("Lock Bits:"), "Label5", page), "LB", c.LB);
    label6_ = NewFamilyLabel(tr("BLB0:"), "Label6", page);
    list(bootBlockB0_, label6_, "BootBlockB0", c.BootBlockB0);
    label10_ = NewFamilyLabel(tr("BLB1:"), "Label10", page);
    list(bootBlockB1_, label10_, "BootBlockB1", c.BootBlockB1);
    label7_ = NewFamilyLabel(tr("Boot Block Size:"), "Label7", page);
    list(bootSize_, label7_, "BootSize", c.BootSize);
    resetVector_ = new TRadioGroup(tr("Reset Vector"), "ResetVector", page);
    connect(resetVector_, &TRadioGroup::Activated, this, [this](int index) { Picked(model_.Controls().ResetVector, index); });
    column->addWidget(resetVector_);
    column->addStretch();
    return page;
}

void TAtmega128fForm::ShowControls() {
    const TAtmega128fControls& c = model_.Controls();
    ShowChoice(lb_, c.LB);
    ShowChoice(bootBlockB0_, c.BootBlockB0, label6_);
    ShowChoice(bootBlockB1_, c.BootBlockB1, label10_);
    ShowChoice(bootSize_, c.BootSize, label7_);
    resetVector_->Show(c.ResetVector);
    ShowCheckList(generalOptions_, c.GeneralOptions);
    ShowCheckList(sutList_, c.SutList, label8_);
    bodLevel_->Show(c.BodLevel);
    ShowChoice(bodDetLevel_, c.BODdetlevel, label11_);
    bodPD_->Show(c.BodPD);
    bodAct_->Show(c.bodAct);
    ShowChoice(ulpFrequency_, c.ULPFrequency, label16_);
    ShowChoice(clockSource_, c.ClockSource);
    ShowCheckList(cksel_, c.CKSEL);
    clockGroup_->setTitle(QString::fromStdString(c.ClockGroupTitle));
    label13_->setText(QString::fromStdString(c.ClockSourceLabel));
    label3_->setText(QString::fromStdString(c.CkselLabel));
    messageLab_->setText(QString::fromStdString(c.MessageLab));
}

void TAtmega128fForm::Picked(TFamilyChoice& choice, int index) {
    choice.Index = index;
    myClick();
}

void TAtmega128fForm::GeneralOptionsClick(QListWidgetItem* item) {
    model_.GeneralOptionsClick(generalOptions_->row(item), item->checkState() == Qt::Checked);
    myClick();
}

void TAtmega128fForm::SutListClick(QListWidgetItem* item) {
    auto& items = model_.Controls().SutList.Items;
    const int row = sutList_->row(item);
    if (row >= 0 && row < static_cast<int>(items.size()))
        items[static_cast<std::size_t>(row)].Checked = item->checkState() == Qt::Checked;
    myClick();
}

void TAtmega128fForm::SetLowFuse(const std::string& fuseTemplate, const std::string& bits) {
    SetSummary(TClassicByte::Low, bits);
    Changed([&] { model_.SetLowFuse(fuseTemplate, bits); });
}

void TAtmega128fForm::SetExtFuse(const std::string& fuseTemplate, const std::string& bits) {
    SetSummary(TClassicByte::Ext, bits);
    Changed([&] { model_.SetExtFuse(fuseTemplate, bits); });
}

void TAtmega128fForm::SetHighFuse(const std::string& fuseTemplate, const std::string& bits) {
    SetSummary(TClassicByte::High, bits);
    Changed([&] { model_.SetHighFuse(fuseTemplate, bits); });
}

void TAtmega128fForm::SetLockBits(const std::string& lockTemplate, const std::string& bits) {
    ShowLockSelector(false);
    SetSummary(TClassicByte::Lock, bits);
    Changed([&] { model_.SetLockBits(lockTemplate, bits); });
}

void TAtmega128fForm::SetLockBitsThrough(const std::string& lockTemplate, const std::string& bits) {
    const std::string stored = model_.LockTemplate();
    SetLockBits(lockTemplate, bits);
    model_.RestoreLockTemplate(stored);
}

std::string TAtmega128fForm::Shown(std::string bits) {
    ShowControls();
    return bits;
}

std::string TAtmega128fForm::GetLowFuse() { return Shown(model_.GetLowFuse()); }
std::string TAtmega128fForm::GetExtFuse() { return Shown(model_.GetExtFuse()); }
std::string TAtmega128fForm::GetHighFuse() { return Shown(model_.GetHighFuse()); }
std::uint8_t TAtmega128fForm::GetLockByte() { return model_.GetLockByte(); }

void TAtmega128fForm::SetBootSizeTexts(const std::string& text) {
    Changed([&] { model_.SetBootSizeTexts(text); });
}

void TAtmega128fForm::SetClockSourceTexts(const std::string& text) {
    Changed([&] { model_.SetClockSourceTexts(text); });
}

void TAtmega128fForm::SetBodLevelTexts(const std::string& text) {
    Changed([&] { model_.SetBodLevelTexts(text); });
}

void TAtmega128fForm::SetUlpFrequencyTexts(const std::string& text) {
    Changed([&] { model_.SetUlpFrequencyTexts(text); });
}

}  // namespace telvari
