#pragma once

#include <QDialog>

#include "fuses/ClassicFuseRules.h"

class QLabel;
class QPlainTextEdit;

namespace telvari {

class THexByteEdit;

inline constexpr const char* EditBinaryNote =
    "Unused fuses will be masked to one\rSPIEN (Serial Enable) will be masked to 0 - enabled";

// The classic editors' "Edit Hex" dialog: the low, high and extended fuse and the
// lock byte as hexadecimal entries.
class TeditBinaryForm : public QDialog {
    Q_OBJECT

public:
    explicit TeditBinaryForm(QWidget* parent = nullptr);

    // Sets the note; disabled fields and their labels keep their values.
    void Fill(const TEditBinaryValues& values);
    // A field left empty gives the value it was filled with.
    TEditBinaryValues Values() const;

    THexByteEdit* LowEdit() const { return lowEdit_; }
    THexByteEdit* HighEdit() const { return highEdit_; }
    THexByteEdit* ExtEdit() const { return extEdit_; }
    THexByteEdit* LockEdit() const { return lockEdit_; }
    QString Note() const;

private:
    THexByteEdit* lowEdit_;
    THexByteEdit* highEdit_;
    THexByteEdit* extEdit_;
    THexByteEdit* lockEdit_;
    QLabel* lowLabel_;
    QLabel* highLabel_;
    QLabel* extLabel_;
    QPlainTextEdit* memo_;
    TEditBinaryValues filled_;
};

}  // namespace telvari
