#pragma once

#include <QGroupBox>

#include "fuses/FamilyControls.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

namespace telvari {

// A titled group of radio buttons, one per item of a choice.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    TRadioGroup(const QString& title, const char* name, QWidget* parent);
    void Show(const TFamilyChoice& choice);

signals:
    // The operator picked an item.
    void Activated(int index);

private:
    QButtonGroup* buttons_;
};

QComboBox* NewChoiceList(const char* name, QWidget* parent);
// A check list; a display-only one ignores the operator.
QListWidget* NewCheckList(const char* name, bool displayOnly, QWidget* parent);
QLabel* NewFamilyLabel(const QString& text, const char* name, QWidget* parent);

// These show a control's state without signalling; a label given stands beside
// the control and is shown with it.
void ShowChoice(QComboBox* box, const TFamilyChoice& choice, QLabel* label = nullptr);
void ShowCheckList(QListWidget* list, const TFamilyCheckList& state, QLabel* label = nullptr);
void ShowCheck(QCheckBox* box, const TFamilyCheck& state);

}  // namespace telvari
