#pragma once

#include <QDialog>
#include <string>

#include "app/FirmwareUpdateRun.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace telvari {

class TPrompter;

// "Firmware Updater": shows what the update does and runs an attempt per click of Update.
class TUpdateForm : public QDialog, public TFirmwareUpdateView {
    Q_OBJECT

public:
    TUpdateForm(TPrompter& prompter, TProgrammerHost& host, QWidget* parent = nullptr);

    TFirmwareUpdate Update;

    // The state of a fresh showing; connection is the main window's programmer.
    void FormShow(const QString& connection);
    void UpdateButtonClick();

    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* UpdateButton = nullptr;
    QPushButton* CloseButton1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    void ShowError(const std::string& text) override;
    void SetStepText(const std::string& text) override;
    void SetResultText(const std::string& text, bool blue) override;
    void ShowProgress(int position, int total) override;
    void SetUpdateEnabled(bool enabled) override;

    // Refused while an attempt runs.
    void done(int result) override;

private:
    TPrompter& prompter_;
    // The driver's progress lets the dialog's clicks through while an attempt
    // writes the controller; nothing may start a second attempt or close the
    // dialog under it.
    bool attemptRunning_ = false;
    // What Update shows once no attempt runs.
    bool updateEnabled_ = true;
};

}  // namespace telvari
