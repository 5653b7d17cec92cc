#include "ui/dialogs/SetupDialogControls.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "programmers/protocol/ProgrammerGlobals.h"
#include "ui/hexview/HexEdit.h"

namespace telvari {

QGroupBox* NewVoltageGroup(QWidget* parent, const QString& hint, QButtonGroup*& buttons) {
    auto* group = new QGroupBox("Output Voltage", parent);
    group->setToolTip(hint);
    auto* layout = new QVBoxLayout(group);
    buttons = new QButtonGroup(group);
    int id = 0;
    for (const char* caption : {"Voltage off", "Voltage 5V", "Voltage 3.3V"}) {
        auto* button = new QRadioButton(caption, group);
        buttons->addButton(button, id++);
        layout->addWidget(button);
    }
    return group;
}

void SelectVoltage(QButtonGroup* buttons, std::uint8_t index) {
    const int last = static_cast<int>(buttons->buttons().size()) - 1;
    buttons->button(std::min<int>(index, last))->setChecked(true);
}

THexEdit* NewDecimalEntry(QWidget* parent, int maxLength, std::uint32_t maxValue) {
    auto* entry = new THexEdit(parent);
    entry->SetNumBase(ebDec);
    entry->SetMaxLength(maxLength);
    if (maxValue != 0) {
        entry->SetMaxValue(maxValue);
        entry->SetMinValue(0);
        entry->SetValidate(true);
    }
    return entry;
}

THexEdit* NewLatencyEntry(QWidget* parent) {
    THexEdit* entry = NewDecimalEntry(parent, 3, MaxUsbLatency);
    entry->SetMinValue(MinUsbLatency);
    return entry;
}

void ShowLatency(THexEdit* entry, const std::string& stored) {
    entry->SetValue(UsableUsbLatency(QString::fromStdString(stored).toLongLong()));
}

}  // namespace telvari
