#include "fuses/forms/Ftiny1011Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QVBoxLayout>

#include "fuses/forms/FamilyWidgets.h"

namespace telvari {

TFtiny1011Form::TFtiny1011Form(const TDevice& device, std::uint16_t modeMask, TFusePrompts* prompts, QWidget* parent)
    : TFtiny1011Form(device, modeMask, false, prompts, parent) {}

TFtiny1011Form::TFtiny1011Form(const TDevice& device, std::uint16_t modeMask, bool withoutResetAndStartUp,
                               TFusePrompts* prompts, QWidget* parent)
    : TFamilyFuseForm(device, modeMask, {}, parent, device.Name, withoutResetAndStartUp, prompts) {
    setWindowTitle(tr("Tiny 10/11 Fuses"));
    TFtiny1011Controls& c = model_.Controls();
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    spien_ = new QCheckBox(tr("Serial Programming Enabled"), body);
    spien_->setObjectName("SPIEN");
    column->addWidget(spien_);
    auto radio = [&](const QString& title, const char* name, TFamilyChoice& choice) {
        auto* group = new TRadioGroup(title, name, body);
        connect(group, &TRadioGroup::Activated, this, [&choice](int index) { choice.Index = index; });
        column->addWidget(group);
        return group;
    };
    brownOut_ = radio(tr("Brown Out:"), "BrownOut", c.BrownOut);
    bodLevel_ = radio(tr("Brown Out Level:"), "BodLevel", c.BodLevel);
    resetDisable_ = radio(tr("Reset Disable"), "ResetDisable", c.ResetDisable);
    startUp_ = radio(tr("Fast Start:"), "StartUp", c.StartUp);
    intCap_ = radio(tr("Int Cap"), "INtCap", c.INtCap);

    column->addWidget(NewClockGroup(tr("Clock Source"), body, clockSource_, cksel_));
    AddEditorBody(body);
    ShowControls();
}

void TFtiny1011Form::ShowControls() {
    const TFtiny1011Controls& c = model_.Controls();
    ShowCheck(spien_, c.SPIEN);
    brownOut_->Show(c.BrownOut);
    bodLevel_->Show(c.BodLevel);
    resetDisable_->Show(c.ResetDisable);
    startUp_->Show(c.StartUp);
    intCap_->Show(c.INtCap);
    ShowChoice(clockSource_, c.ClockSource);
    ShowCheckList(cksel_, c.CKSEL);
}

void TFtiny1011Form::SetClockSourceTexts(const std::string& text) {
    Changed([&] { model_.SetClockSourceTexts(text); });
}

TFtiny2Form::TFtiny2Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent)
    : TFtiny1011Form(device, modeMask, true, nullptr, parent) {}

}  // namespace telvari
