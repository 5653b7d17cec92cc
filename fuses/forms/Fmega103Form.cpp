#include "fuses/forms/Fmega103Form.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "fuses/forms/FamilyWidgets.h"

namespace telvari {

TFmega103Form::TFmega103Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent)
    : TFamilyFuseForm(device, modeMask, {}, parent) {
    TFmega103Controls& c = model_.Controls();
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    startup_ = NewChoiceList("Startup", body);
    connect(startup_, &QComboBox::activated, this, [&c](int index) { c.Startup.Index = index; });
    eesave_ = new TRadioGroup(tr("EESAVE"), "EESAVE", body);
    connect(eesave_, &TRadioGroup::Activated, this, [&c](int index) { c.EESAVE.Index = index; });
    column->addWidget(NewFamilyLabel(tr("Startup Time:"), "Label2", body));
    column->addWidget(startup_);
    column->addWidget(eesave_);
    AddEditorBody(body);
    ShowControls();
}

void TFmega103Form::ShowControls() {
    const TFmega103Controls& c = model_.Controls();
    ShowChoice(startup_, c.Startup);
    eesave_->Show(c.EESAVE);
}

}  // namespace telvari
