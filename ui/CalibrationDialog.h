#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace telvari {

struct TDevice;

// "Configure Internal RC Calibrator": where Copy RC Calibration Byte puts the
// calibration bytes. Created for one use.
class Tcalibrcform : public QDialog {
    Q_OBJECT

public:
    explicit Tcalibrcform(const TDevice& device, QWidget* parent = nullptr);

    // Fills the dialog; Exec runs it; Accept reads it back. Execute does all three.
    void Prepare(int flashSize, int eepromSize, int location, int mode);
    void Accept(int& location, int& mode) const;
    bool Execute(int flashSize, int eepromSize, int& location, int& mode);
    void SelectMode(int mode);

    QRadioButton* EndOfFlash;
    QRadioButton* EndOfEeprom;
    QRadioButton* CustomFlash;
    QRadioButton* CustomEeprom;
    QLineEdit* HexEdit1;
    QLabel* InfoLabel;
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    void SetFieldValue(int value);
    int FieldValue() const;

    const TDevice& device_;
    int lastFlash_ = 0;
    int lastEeprom_ = 0;
    int fieldMax_ = 0;
};

}  // namespace telvari
