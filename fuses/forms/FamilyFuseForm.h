#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/FamilyWidgets.h"

namespace telvari {

// What the family editors share: a model of their controls without the GUI,
// which the form shows again after every change, and the low fuse byte, which
// every family has.
template <typename TModel>
class TFamilyFuseForm : public TClassicFuseForm {
public:
    void SetLowFuse(const std::string& fuseTemplate, const std::string& bits) override {
        Changed([&] { model_.SetLowFuse(fuseTemplate, bits); });
    }
    // Encoding may change the controls (a fuse warning answered No), so they are shown again.
    std::string GetLowFuse() override {
        std::string bits = model_.GetLowFuse();
        ShowControls();
        return bits;
    }
    const std::string& LowTemplate() const override { return model_.LowTemplate(); }

    const TModel& Model() const { return model_; }

protected:
    template <typename... TModelArgs>
    TFamilyFuseForm(const TDevice& device, std::uint16_t modeMask, std::string_view familyLockLetters,
                    QWidget* parent, TModelArgs&&... modelArgs)
        : TClassicFuseForm(device, modeMask, familyLockLetters, parent),
          model_(std::forward<TModelArgs>(modelArgs)...) {}

    // Shows the model's state in the controls.
    virtual void ShowControls() = 0;

    template <typename TChange>
    void Changed(TChange change) {
        change();
        ShowControls();
    }

    // The operator chose a clock-source line: the low byte takes its CKSEL code.
    void ClockSourceChange(int item) {
        const std::string bits = model_.ClockSourceBits(item);
        SetLowFuse(model_.LowTemplate(), bits);
    }

    // The clock group of the older devices: the clock lines, then the CKSEL bits they set.
    QGroupBox* NewClockGroup(const QString& title, QWidget* parent, QComboBox*& clockSource, QListWidget*& cksel) {
        auto* group = new QGroupBox(title, parent);
        auto* column = new QVBoxLayout(group);
        clockSource = NewChoiceList("ClockSource", group);
        connect(clockSource, &QComboBox::activated, this, [this](int item) { ClockSourceChange(item); });
        cksel = NewCheckList("CKSEL", true, group);
        column->addWidget(clockSource);
        column->addWidget(cksel);
        return group;
    }

    TModel model_;
};

}  // namespace telvari
