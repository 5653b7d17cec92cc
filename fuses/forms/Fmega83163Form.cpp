#include "fuses/forms/Fmega83163Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "fuses/FamilyLockBits.h"
#include "fuses/forms/FamilyWidgets.h"

namespace telvari {

namespace {

QLabel* Title(const QString& text, QWidget* parent) {
    QLabel* label = NewFamilyLabel(text, "", parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Check boxes that only show what the bits say; the encoding reads them back.
QCheckBox* Check(const QString& caption, const char* name, TFamilyCheck& state, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    QObject::connect(box, &QCheckBox::toggled, parent, [&state](bool checked) { state.Checked = checked; });
    return box;
}

}  // namespace

TFmega83163Form::TFmega83163Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent)
    : TFamilyFuseForm(device, modeMask, "VWXY", parent) {
    SetLockSelectorCaption(tr("ISP Lock bits:"));
    TFmega83163Controls& c = model_.Controls();
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->addWidget(Title(tr("Fuses"), body));

    auto radio = [&](const QString& title, const char* name, TFamilyChoice& choice) {
        auto* group = new TRadioGroup(title, name, body);
        // These controls have no handler of their own: the summary follows at the next refresh.
        connect(group, &TRadioGroup::Activated, this, [&choice](int index) { choice.Index = index; });
        column->addWidget(group);
        return group;
    };
    auto list = [&](const char* name, TFamilyChoice& choice, QWidget* parent) {
        QComboBox* box = NewChoiceList(name, parent);
        connect(box, &QComboBox::activated, this, [&choice](int index) { choice.Index = index; });
        return box;
    };
    brownOut_ = radio(tr("Brown Out:"), "BrownOut", c.BrownOut);
    bodLevel_ = radio(tr("Brown Out Level:"), "BodLevel", c.BodLevel);
    jtagen_ = Check(tr("JTAG Enable"), "JTAGEN", c.JTAGEN, body);
    eesave_ = Check(tr("EEPROM Save"), "EESAVE", c.EESAVE, body);
    ocden_ = Check(tr("OCDEN"), "OCDEN", c.OCDEN, body);
    spien_ = Check(tr("Serial Programming Enabled"), "SPIEN", c.SPIEN, body);
    for (QWidget* box : std::initializer_list<QWidget*>{jtagen_, eesave_, ocden_, spien_}) column->addWidget(box);
    resetVector_ = radio(tr("Reset Vector"), "ResetVector", c.ResetVector);
    label7_ = NewFamilyLabel(tr("Boot Block Size:"), "Label7", body);
    bootSize_ = list("BootSize", c.BootSize, body);
    column->addWidget(label7_);
    column->addWidget(bootSize_);

    column->addWidget(NewClockGroup(tr("Clock Sources:"), body, clockSource_, cksel_));

    column->addWidget(Title(tr("Lockbits"), body));
    auto* bootLocks = new QGroupBox(tr("Boot Block Lock Bits:"), body);
    auto* lockColumn = new QVBoxLayout(bootLocks);
    bootBlockB0_ = list("BootBLockB0", c.BootBLockB0, bootLocks);
    bootBlockB1_ = list("BootBlockB1", c.BootBlockB1, bootLocks);
    lockColumn->addWidget(NewFamilyLabel(tr("Application:"), "Label5", bootLocks));
    lockColumn->addWidget(bootBlockB0_);
    lockColumn->addWidget(NewFamilyLabel(tr("Boot Loader:"), "Label6", bootLocks));
    lockColumn->addWidget(bootBlockB1_);
    column->addWidget(bootLocks);
    AddEditorBody(body);
    ShowControls();
}

void TFmega83163Form::ShowControls() {
    const TFmega83163Controls& c = model_.Controls();
    brownOut_->Show(c.BrownOut);
    bodLevel_->Show(c.BodLevel);
    ShowCheck(jtagen_, c.JTAGEN);
    ShowCheck(eesave_, c.EESAVE);
    ShowCheck(ocden_, c.OCDEN);
    ShowCheck(spien_, c.SPIEN);
    resetVector_->Show(c.ResetVector);
    ShowChoice(bootSize_, c.BootSize, label7_);
    ShowChoice(clockSource_, c.ClockSource);
    ShowCheckList(cksel_, c.CKSEL);
    ShowChoice(bootBlockB0_, c.BootBLockB0);
    ShowChoice(bootBlockB1_, c.BootBlockB1);
}

void TFmega83163Form::SetHighFuse(const std::string& fuseTemplate, const std::string& bits) {
    Changed([&] { model_.SetHighFuse(fuseTemplate, bits); });
}

void TFmega83163Form::SetLockBits(const std::string& lockTemplate, const std::string& bits) {
    TClassicFuseForm::SetLockBits(lockTemplate, bits);
    Changed([&] { model_.DecodeBootLocks(lockTemplate, bits); });
}

void TFmega83163Form::SetLockBitsThrough(const std::string& lockTemplate, const std::string& bits) {
    TClassicFuseForm::SetLockBitsThrough(lockTemplate, bits);
    Changed([&] { model_.DecodeBootLocks(lockTemplate, bits); });
}

std::string TFmega83163Form::GetHighFuse() { return model_.GetHighFuse(); }
std::uint8_t TFmega83163Form::GetLockByte() { return model_.GetLockByte(LockTemplate(), LockMode()); }

void TFmega83163Form::SetBootSizeTexts(const std::string& text) {
    Changed([&] { model_.SetBootSizeTexts(text); });
}

void TFmega83163Form::SetClockSourceTexts(const std::string& text) {
    Changed([&] { model_.SetClockSourceTexts(text); });
}

}  // namespace telvari
