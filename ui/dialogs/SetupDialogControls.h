#pragma once

#include <QString>
#include <cstdint>
#include <string>

class QButtonGroup;
class QGroupBox;
class QWidget;

namespace telvari {

class THexEdit;

// The "Output Voltage" group of the setup dialogs: "Voltage off", "Voltage 5V"
// and "Voltage 3.3V" with the ids 0 to 2.
QGroupBox* NewVoltageGroup(QWidget* parent, const QString& hint, QButtonGroup*& buttons);
// An index beyond the last choice selects the last one.
void SelectVoltage(QButtonGroup* buttons, std::uint8_t index);

// A decimal number entry; maxLength 0 is unlimited, and a maxValue of 0 leaves
// the entry unvalidated.
THexEdit* NewDecimalEntry(QWidget* parent, int maxLength = 0, std::uint32_t maxValue = 0);
// The USB latency entry: the bridge's latency timer takes 1 to 255 ms.
THexEdit* NewLatencyEntry(QWidget* parent);
// Shows a stored latency as the driver gives it to the bridge.
void ShowLatency(THexEdit* entry, const std::string& stored);

}  // namespace telvari
