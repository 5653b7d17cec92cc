#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace telvari {

class THexEdit;
class TPrompter;
struct TDevice;

// "Configure Internal RC Calibrator": where Copy RC Calibration Byte puts the
// calibration bytes. Created for one use.
class Tcalibrcform : public QDialog {
    Q_OBJECT

public:
    explicit Tcalibrcform(const TDevice& device, QWidget* parent = nullptr);

    // Prepare fills the dialog and Accept reads it back; Execute runs it between
    // the two through the prompter. False, with nothing changed, on Cancel.
    void Prepare(int flashSize, int eepromSize, int location, int mode);
    void Accept(int& location, int& mode) const;
    bool Execute(TPrompter& prompter, int flashSize, int eepromSize, int& location, int& mode);
    void SelectMode(int mode);

    QRadioButton* EndOfFlash;
    QRadioButton* EndOfEeprom;
    QRadioButton* CustomFlash;
    QRadioButton* CustomEeprom;
    THexEdit* HexEdit1;
    QLabel* InfoLabel;
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    const TDevice& device_;
    int lastFlash_ = 0;
    int lastEeprom_ = 0;
};

}  // namespace telvari
