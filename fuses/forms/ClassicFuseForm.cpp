#include "fuses/forms/ClassicFuseForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/FuseInfo.h"
#include "core/TextHelpers.h"
#include "fuses/forms/EditBinaryForm.h"

namespace telvari {

namespace {

constexpr int LetterColumns = 4;

QGroupBox* NewGroup(const QString& title, const char* name, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    new QGridLayout(group);
    group->hide();
    return group;
}

QLabel* NewLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

TClassicFuseForm::TClassicFuseForm(const TDevice& device, std::uint16_t modeMask, QWidget* parent)
    : TClassicFuseForm(device, modeMask, {}, parent) {}

TClassicFuseForm::TClassicFuseForm(const TDevice& device, std::uint16_t modeMask, std::string_view familyLockLetters,
                                   QWidget* parent)
    : TFuseEditorForm(parent),
      layouts_(ClassicLayouts(device, modeMask)),
      model_(familyLockLetters),
      body_(new QWidget(this)),
      bodyColumn_(new QVBoxLayout(body_)),
      lowGroup_(NewGroup(tr("Low Fuse"), "LowFuseGroup", body_)),
      extGroup_(NewGroup(tr("Extended Fuse"), "ExtFuseGroup", body_)),
      highGroup_(NewGroup(tr("High Fuse"), "HighFuseGroup", body_)),
      lockGroup_(NewGroup(tr("Lock Bits"), "LockBitGroup", body_)),
      securitySelector_(new QComboBox(body_)),
      securityLabel_(NewLabel(tr("Lock bits:"), "Label1", body_)),
      lowSummary_(NewLabel(tr("Low Fuse: Nil"), "Label17", this)),
      extSummary_(NewLabel(tr("Ext Fuse: Nil"), "Label19", this)),
      highSummary_(NewLabel(tr("High Fuse: Nil"), "Label18", this)),
      lockSummary_(NewLabel(tr("Lock Bits: 0xFF"), "Label20", this)),
      editBinary_(new TeditBinaryForm(this)) {
    securitySelector_->setObjectName("SecuritySelector");
    for (std::string_view text : LockModeTexts) securitySelector_->addItem(QString::fromUtf8(text.data(), text.size()));
    securitySelector_->setCurrentIndex(0);
    connect(securitySelector_, &QComboBox::activated, this, [this](int index) {
        model_.SetLockMode(static_cast<TLockMode>(index));
        myClick();
    });

    auto* editHex = new QPushButton(tr("Edit Hex"), this);
    editHex->setObjectName("EditHexButton");
    connect(editHex, &QPushButton::clicked, this, &TClassicFuseForm::EditHexButtonClick);
    auto* defaults = new QPushButton(tr("Defaults"), this);
    defaults->setObjectName("DefaultsButton1");
    connect(defaults, &QPushButton::clicked, this, &TClassicFuseForm::DefaultsButton1Click);

    auto* lockRow = new QHBoxLayout;
    lockRow->addWidget(securityLabel_);
    lockRow->addWidget(securitySelector_, 1);

    auto* summary = new QHBoxLayout;
    for (QLabel* label : {lowSummary_, extSummary_, highSummary_, lockSummary_}) summary->addWidget(label);

    // The form's own margins frame the scrolled controls.
    bodyColumn_->setContentsMargins(0, 0, 0, 0);
    bodyColumn_->addWidget(NewLabel(tr("A checked box indicates that the fuse is programmed (Set to logical 0)"),
                                    "Label9", body_));
    for (QGroupBox* group : {lowGroup_, extGroup_, highGroup_}) bodyColumn_->addWidget(group);
    bodyColumn_->addLayout(lockRow);
    bodyColumn_->addWidget(lockGroup_);
    bodyColumn_->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ScrollingBody(body_), 1);
    layout->addLayout(summary);
    layout->addLayout(CommandRow(editHex, defaults));
    layout->addWidget(NewLabel(tr("Fuses are only set after device Reset"), "Label29", this));
}

TClassicFuseForm::~TClassicFuseForm() = default;

void TClassicFuseForm::ShowLetters(QGroupBox* group, TFuseByteBits& byte) {
    auto* grid = static_cast<QGridLayout*>(group->layout());
    for (QCheckBox* box : group->findChildren<QCheckBox*>()) delete box;
    int index = 0;
    for (const TFuseLetter& letter : byte.Letters()) {
        const TFuseInfo* info = FindFuseInfo(letter.Letter);
        const QString name = info != nullptr ? QString::fromUtf8(info->Name.data(), info->Name.size())
                                             : QString(QChar(letter.Letter));
        auto* box = new QCheckBox(name, group);
        box->setObjectName(QStringLiteral("Bit_") + QChar(letter.Letter));
        if (info != nullptr) box->setToolTip(QString::fromUtf8(info->Description.data(), info->Description.size()));
        box->setChecked(letter.Programmed);
        box->setEnabled(!TFuseByteBits::AlwaysProgrammed(letter.Letter));
        const char c = letter.Letter;
        connect(box, &QCheckBox::toggled, this, [&byte, c](bool checked) { byte.SetProgrammed(c, checked); });
        grid->addWidget(box, index / LetterColumns, index % LetterColumns);
        ++index;
    }
    group->setVisible(index > 0);
}

void TClassicFuseForm::ShowLockMode() {
    const std::optional<TLockMode> mode = model_.LockMode();
    securitySelector_->setCurrentIndex(mode ? static_cast<int>(*mode) : -1);
}

void TClassicFuseForm::SetLowFuse(const std::string& fuseTemplate, const std::string& bits) {
    model_.SetFuse(TClassicFuse::Low, fuseTemplate, bits);
    ShowLetters(lowGroup_, model_.Fuse(TClassicFuse::Low));
}

void TClassicFuseForm::SetExtFuse(const std::string& fuseTemplate, const std::string& bits) {
    model_.SetFuse(TClassicFuse::Ext, fuseTemplate, bits);
    ShowLetters(extGroup_, model_.Fuse(TClassicFuse::Ext));
}

void TClassicFuseForm::SetHighFuse(const std::string& fuseTemplate, const std::string& bits) {
    model_.SetFuse(TClassicFuse::High, fuseTemplate, bits);
    ShowLetters(highGroup_, model_.Fuse(TClassicFuse::High));
}

void TClassicFuseForm::SetLockBits(const std::string& lockTemplate, const std::string& bits) {
    model_.SetLockBits(lockTemplate, bits);
    ShowLetters(lockGroup_, model_.LockLetters());
    ShowLockMode();
}

void TClassicFuseForm::SetLockBitsThrough(const std::string& lockTemplate, const std::string& bits) {
    model_.DecodeLockBitsThrough(lockTemplate, bits);
    ShowLetters(lockGroup_, model_.LockLetters());
    ShowLockMode();
}

std::string TClassicFuseForm::GetLowFuse() { return model_.GetFuse(TClassicFuse::Low); }
std::string TClassicFuseForm::GetExtFuse() { return model_.GetFuse(TClassicFuse::Ext); }
std::string TClassicFuseForm::GetHighFuse() { return model_.GetFuse(TClassicFuse::High); }
std::uint8_t TClassicFuseForm::GetLockByte() { return model_.GetLockByte(); }

void TClassicFuseForm::SetBootSizeTexts(const std::string&) {}
void TClassicFuseForm::SetClockSourceTexts(const std::string&) {}
void TClassicFuseForm::SetBodLevelTexts(const std::string&) {}
void TClassicFuseForm::SetUlpFrequencyTexts(const std::string&) {}

void TClassicFuseForm::AddEditorBody(QWidget* body) {
    // Nested in the column, the family's controls line up with the bit groups.
    if (QLayout* inner = body->layout()) inner->setContentsMargins(0, 0, 0, 0);
    bodyColumn_->insertWidget(bodyColumn_->indexOf(highGroup_) + 1, body);
}

void TClassicFuseForm::ShowLockSelector(bool shown) {
    securityLabel_->setVisible(shown);
    securitySelector_->setVisible(shown);
}

void TClassicFuseForm::SetLockSelectorCaption(const QString& caption) { securityLabel_->setText(caption); }

void TClassicFuseForm::SetSummary(TClassicByte byte, const std::string& bits) {
    const QString hex = QString::fromStdString(BinStrToHexStr(bits));
    switch (byte) {
        case TClassicByte::Low: lowSummary_->setText(tr("Low Fuse: 0x") + hex); break;
        case TClassicByte::Ext: extSummary_->setText(tr("Ext Fuse: 0x") + hex); break;
        case TClassicByte::High: highSummary_->setText(tr("High Fuse: 0x") + hex); break;
        case TClassicByte::Lock: lockSummary_->setText(tr("Lock Bits: 0x") + hex); break;
    }
}

const std::string& TClassicFuseForm::LowTemplate() const { return model_.Fuse(TClassicFuse::Low).Template(); }
const std::string& TClassicFuseForm::ExtTemplate() const { return model_.Fuse(TClassicFuse::Ext).Template(); }
const std::string& TClassicFuseForm::HighTemplate() const { return model_.Fuse(TClassicFuse::High).Template(); }
const std::string& TClassicFuseForm::LockTemplate() const { return model_.LockTemplate(); }

TClassicValues TClassicFuseForm::CurrentValues() {
    TClassicValues values;
    if (layouts_.Low != nullptr) values.Low = GetLowFuse();
    if (layouts_.Ext != nullptr) values.Ext = GetExtFuse();
    if (layouts_.High != nullptr) values.High = GetHighFuse();
    if (layouts_.Lock != nullptr) values.Lock = GetLockByte();
    return values;
}

void TClassicFuseForm::myClick() {
    const TClassicSummary summary = ClassicSummary(layouts_, CurrentValues());
    lowSummary_->setText(QString::fromStdString(summary.Low));
    extSummary_->setText(QString::fromStdString(summary.Ext));
    highSummary_->setText(QString::fromStdString(summary.High));
    if (summary.Lock) lockSummary_->setText(QString::fromStdString(*summary.Lock));
}

void TClassicFuseForm::Apply(const TClassicSet& set) {
    switch (set.Byte) {
        case TClassicByte::Low: SetLowFuse(set.Template, set.Bits); break;
        case TClassicByte::Ext: SetExtFuse(set.Template, set.Bits); break;
        case TClassicByte::High: SetHighFuse(set.Template, set.Bits); break;
        case TClassicByte::Lock: SetLockBits(set.Template, set.Bits); break;
    }
}

void TClassicFuseForm::DefaultsButton1Click() {
    for (const TClassicSet& set : ClassicDefaults(layouts_)) Apply(set);
    myClick();
}

void TClassicFuseForm::EditHexButtonClick() {
    TEditBinaryValues fields = editBinary_->Values();
    FillEditBinary(fields, layouts_, CurrentValues());
    editBinary_->Fill(fields);
    if (!RunDialog(*editBinary_)) return;
    for (const TClassicSet& set : ApplyEditBinary(editBinary_->Values(), layouts_)) Apply(set);
    myClick();
}

void SetFormLowFuseBits(TClassicFuseForm& form, const std::string& bits) {
    const std::string fuseTemplate = form.LowTemplate();
    form.SetLowFuse(fuseTemplate, bits);
}

void SetFormExtFuseBits(TClassicFuseForm& form, const std::string& bits) {
    const std::string fuseTemplate = form.ExtTemplate();
    form.SetExtFuse(fuseTemplate, bits);
}

void SetFormHighFuseBits(TClassicFuseForm& form, const std::string& bits) {
    const std::string fuseTemplate = form.HighTemplate();
    form.SetHighFuse(fuseTemplate, bits);
}

void SetFormLockBits(TClassicFuseForm& form, const std::string& bits, const std::string& lockTemplate) {
    if (lockTemplate.empty()) {
        const std::string stored = form.LockTemplate();
        form.SetLockBits(stored, bits);
    } else {
        form.SetLockBitsThrough(lockTemplate, bits);
    }
}

}  // namespace telvari
