#pragma once

#include <QDialog>

#include "app/AutoProgramOptions.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace telvari {

class TISPSettings;
class TPrompter;

// "Auto Program Options": the check list of the auto-program steps with a note
// on the programming speed. Created for each use.
class TAutoProgramDialog : public QDialog {
    Q_OBJECT

public:
    TAutoProgramDialog(TPrompter& prompter, QWidget* parent);

    TAutoProgramChecks Checks() const;
    void SetChecks(const TAutoProgramChecks& checks);
    bool ItemEnabled(int item) const;
    // A disabled item is also unchecked.
    void SetItemEnabled(int item, bool enabled);
    QString ItemCaption(int item) const;
    void SetItemCaption(int item, const QString& caption);

    void LoadOptions(const TISPSettings& settings);
    void SaveOptions(TISPSettings& settings) const;
    // Shows the dialog with the options of the settings' layout; OK stores them in
    // the fifteen-key layout. True on OK.
    bool Execute(bool flashPageSizeIsZero, TISPSettings& settings, const TAutoProgramSpeedLines& speed);

    QLabel* SpeedLabel;
    QLabel* AdviceLabel;
    QLabel* ExplanationLabel;
    QListWidget* Items;
    QPushButton* OkButton;

private:
    TPrompter& prompter_;
};

}  // namespace telvari
