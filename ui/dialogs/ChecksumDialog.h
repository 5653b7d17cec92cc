#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace telvari {

class THexList;
class TPrompter;

// "Checksum:": checksums of the Flash and EEPROM images, each over the whole
// image and over its used part, of the kind chosen in the list. Made once with
// the window and reused.
class TCheckSumBox : public QDialog {
    Q_OBJECT

public:
    explicit TCheckSumBox(QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter; eeprom may be null. The images
    // are used only while the dialog is open. Always true.
    bool Execute(TPrompter& prompter, THexList* flash, THexList* eeprom);
    // A name that is none of the list's kinds shows no values.
    void Calculate(const QString& algorithmName);

    QComboBox* ComboBox1;
    QLineEdit* FlashCheck;
    QLineEdit* EEPROMCheck;
    QLineEdit* UsedFlash;
    QLineEdit* UsedEEPROM;
    QLabel* EEPROMLabel;
    QLabel* UsedEEPROMLabel;
    QPushButton* Button1;

private:
    THexList* flashBuffer_ = nullptr;
    THexList* eepromBuffer_ = nullptr;
};

}  // namespace telvari
