#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace telvari {

struct TDevice;

// "Quick Search": finds a device by part of its name.
class TQuickSearchForm : public QDialog {
    Q_OBJECT

public:
    explicit TQuickSearchForm(QWidget* parent = nullptr);

    // The device of the list entry the operator settled on; none while the list
    // is empty.
    const TDevice* ChosenDevice() const { return chosen_; }
    bool JtagMode() const;
    QLineEdit* QuickSearch() const { return quickSearch_; }
    QComboBox* PossibleDevices() const { return possibleDevices_; }
    QCheckBox* JtagBox() const { return jtagMode_; }
    QLabel* CountLabel() const { return countLabel_; }

    void QuickSearchChange();
    void PossibleDevicesChange();

private:
    std::vector<std::string> candidates_;
    const TDevice* chosen_ = nullptr;
    QLineEdit* quickSearch_;
    QComboBox* possibleDevices_;
    QCheckBox* jtagMode_;
    QLabel* countLabel_;
};

}  // namespace telvari
