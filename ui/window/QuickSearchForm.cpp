#include "ui/window/QuickSearchForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Device.h"

namespace telvari {

TQuickSearchForm::TQuickSearchForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Quick Search");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Enter All or Part of Device Name"));
    quickSearch_ = new QLineEdit;
    layout->addWidget(quickSearch_);
    countLabel_ = new QLabel("Possible Devices: 0");
    layout->addWidget(countLabel_);
    possibleDevices_ = new QComboBox;
    possibleDevices_->setMinimumContentsLength(16);
    layout->addWidget(possibleDevices_);
    jtagMode_ = new QCheckBox("JTAG Mode");
    jtagMode_->setToolTip("This device also has JTAG");
    jtagMode_->hide();
    layout->addWidget(jtagMode_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(quickSearch_, &QLineEdit::textEdited, this, &TQuickSearchForm::QuickSearchChange);
    connect(possibleDevices_, &QComboBox::activated, this, &TQuickSearchForm::PossibleDevicesChange);

    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        for (const std::uint16_t mode : {ModeIsp, ModeTpi, ModeUpdi})
            if (device.ModeMask & mode) candidates_.push_back(device.Name);
    }
    std::sort(candidates_.begin(), candidates_.end());
    quickSearch_->setFocus();
}

// Read after the dialog has closed, when no child of it is visible: whether the box
// was offered is whether it was hidden.
bool TQuickSearchForm::JtagMode() const { return !jtagMode_->isHidden() && jtagMode_->isChecked(); }

void TQuickSearchForm::QuickSearchChange() {
    const QString typed = quickSearch_->text().toUpper();
    possibleDevices_->clear();
    for (const std::string& name : candidates_)
        if (QString::fromStdString(name).toUpper().contains(typed)) possibleDevices_->addItem(QString::fromStdString(name));
    if (possibleDevices_->count() > 0) {
        possibleDevices_->setCurrentIndex(0);
        PossibleDevicesChange();
    } else {
        // OK then chooses nothing, not the device an earlier text matched.
        chosen_ = nullptr;
        jtagMode_->hide();
    }
    countLabel_->setText("Possible Devices: " + QString::number(possibleDevices_->count()));
}

void TQuickSearchForm::PossibleDevicesChange() {
    const std::string name = possibleDevices_->currentText().toStdString();
    const TDevice* jtag = DeviceList().FindByNameAndMode(name, ModeJtag);
    chosen_ = jtag;
    jtagMode_->setVisible(jtag != nullptr);
    if (const TDevice* device = DeviceList().FindByName(name)) chosen_ = device;
}

}  // namespace telvari
