#include "ui/dialogs/CalibrationDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/CalibrationPlacement.h"
#include "core/Device.h"
#include "ui/dialogs/OkCancelRow.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/Prompter.h"

namespace telvari {

Tcalibrcform::Tcalibrcform(const TDevice& device, QWidget* parent) : QDialog(parent), device_(device) {
    setWindowTitle("Configure Internal RC Calibrator");
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(
        "This will be the location that the last calibration byte will be written. So if there are 4 calibration "
        "bytes the address will be reduced by 4 with byte 4 being at the last location.",
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    InfoLabel = new QLabel(this);
    layout->addWidget(InfoLabel);

    EndOfFlash = new QRadioButton("End of Flash", this);
    EndOfEeprom = new QRadioButton("End of EEPROM", this);
    CustomFlash = new QRadioButton("Custom Flash Location", this);
    CustomEeprom = new QRadioButton("Custom EEPROM Location", this);
    EndOfFlash->setChecked(true);
    int mode = TCalibrationLocation::EndOfFlash;
    for (QRadioButton* button : {EndOfFlash, EndOfEeprom, CustomFlash, CustomEeprom}) {
        layout->addWidget(button);
        connect(button, &QRadioButton::clicked, this, [this, mode] { SelectMode(mode); });
        ++mode;
    }

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Location:", this));
    HexEdit1 = new THexEdit(this);
    HexEdit1->SetValidate(true);
    row->addWidget(HexEdit1);
    layout->addLayout(row);

    layout->addLayout(OkCancelRow(this, OkButton, CancelButton));
}

void Tcalibrcform::Prepare(int flashSize, int eepromSize, int location, int mode) {
    InfoLabel->setText(QString::fromStdString("The " + device_.Name + " has " +
                                              std::to_string(device_.CalibrationBytes) + " Calibration bytes"));
    lastFlash_ = flashSize - 1;
    lastEeprom_ = eepromSize - 1;
    if (lastEeprom_ == -1) {
        if (mode == TCalibrationLocation::EndOfEeprom || mode == TCalibrationLocation::CustomEeprom) {
            // The EEPROM address means nothing here; showing it in a Flash choice
            // would put the bytes at that Flash address.
            mode = TCalibrationLocation::NotChosen;
            location = -1;
        }
        EndOfEeprom->setEnabled(false);
        CustomEeprom->setEnabled(false);
    }
    if (mode < TCalibrationLocation::NotChosen || mode > TCalibrationLocation::CustomEeprom) {
        // A mode the dialog does not offer starts as "End of Flash" at its end
        // address; its stored location belongs to the other mode.
        mode = TCalibrationLocation::EndOfFlash;
        location = -1;
    }
    SelectMode(mode);
    if (location != -1) HexEdit1->SetValue(location);
}

void Tcalibrcform::Accept(int& location, int& mode) const {
    location = static_cast<int>(HexEdit1->Value());
    if (EndOfFlash->isChecked()) mode = TCalibrationLocation::EndOfFlash;
    if (EndOfEeprom->isChecked()) mode = TCalibrationLocation::EndOfEeprom;
    if (CustomFlash->isChecked()) mode = TCalibrationLocation::CustomFlash;
    if (CustomEeprom->isChecked()) mode = TCalibrationLocation::CustomEeprom;
}

bool Tcalibrcform::Execute(TPrompter& prompter, int flashSize, int eepromSize, int& location, int& mode) {
    Prepare(flashSize, eepromSize, location, mode);
    if (prompter.ExecDialog(*this) != QDialog::Accepted) return false;
    Accept(location, mode);
    return true;
}

void Tcalibrcform::SelectMode(int mode) {
    if (mode < TCalibrationLocation::NotChosen || mode > TCalibrationLocation::CustomEeprom) return;
    QRadioButton* const buttons[] = {EndOfFlash, EndOfFlash, EndOfEeprom, CustomFlash, CustomEeprom};
    const bool eeprom = mode == TCalibrationLocation::EndOfEeprom || mode == TCalibrationLocation::CustomEeprom;
    const bool custom = mode >= TCalibrationLocation::CustomFlash;
    const int last = eeprom ? lastEeprom_ : lastFlash_;
    buttons[mode]->setChecked(true);
    HexEdit1->SetMaxValue(last);
    if (!custom) HexEdit1->SetValue(last);
    HexEdit1->setEnabled(custom);
}

}  // namespace telvari
