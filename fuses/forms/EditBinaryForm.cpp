#include "fuses/forms/EditBinaryForm.h"

#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "fuses/forms/DialogButtons.h"
#include "fuses/forms/HexByteEdit.h"

namespace telvari {

namespace {

constexpr int FieldDigits = 8;

void FillField(QLabel* label, THexByteEdit* edit, const TEditBinaryField& field) {
    label->setEnabled(field.Enabled);
    edit->setEnabled(field.Enabled);
    edit->SetValue(field.Value);
}

}  // namespace

TeditBinaryForm::TeditBinaryForm(QWidget* parent)
    : QDialog(parent),
      lowEdit_(new THexByteEdit(FieldDigits, true, this)),
      highEdit_(new THexByteEdit(FieldDigits, true, this)),
      extEdit_(new THexByteEdit(FieldDigits, true, this)),
      lockEdit_(new THexByteEdit(FieldDigits, true, this)),
      lowLabel_(new QLabel(tr("Low Fuse"), this)),
      highLabel_(new QLabel(tr("High Fuse"), this)),
      extLabel_(new QLabel(tr("Extended Fuse"), this)),
      memo_(new QPlainTextEdit(this)) {
    setModal(true);
    lowEdit_->setObjectName("LowEdit2");
    highEdit_->setObjectName("HighEdit2");
    extEdit_->setObjectName("extEdit2");
    lockEdit_->setObjectName("LockEdit2");
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);

    auto* fields = new QFormLayout;
    fields->addRow(lowLabel_, lowEdit_);
    fields->addRow(highLabel_, highEdit_);
    fields->addRow(extLabel_, extEdit_);
    fields->addRow(new QLabel(tr("Lock Bits"), this), lockEdit_);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName("okButton1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(memo_);
    layout->addLayout(DialogButtonRow(this, ok, "cancelButton2"));
}

void TeditBinaryForm::Fill(const TEditBinaryValues& values) {
    filled_ = values;
    setWindowTitle(tr("Edit Fuses in Hex"));
    memo_->setPlainText(QString::fromLatin1(EditBinaryNote).replace('\r', '\n'));
    FillField(lowLabel_, lowEdit_, values.Low);
    FillField(highLabel_, highEdit_, values.High);
    FillField(extLabel_, extEdit_, values.Ext);
    lockEdit_->setEnabled(true);
    lockEdit_->SetValue(values.Lock.Value);
}

TEditBinaryValues TeditBinaryForm::Values() const {
    TEditBinaryValues values;
    values.Low = {lowEdit_->isEnabled(), lowEdit_->Entered().value_or(filled_.Low.Value)};
    values.High = {highEdit_->isEnabled(), highEdit_->Entered().value_or(filled_.High.Value)};
    values.Ext = {extEdit_->isEnabled(), extEdit_->Entered().value_or(filled_.Ext.Value)};
    values.Lock = {true, lockEdit_->Entered().value_or(filled_.Lock.Value)};
    return values;
}

QString TeditBinaryForm::Note() const { return memo_->toPlainText(); }

}  // namespace telvari
