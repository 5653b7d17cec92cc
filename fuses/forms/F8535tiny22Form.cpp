#include "fuses/forms/F8535tiny22Form.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "fuses/forms/FamilyWidgets.h"

namespace telvari {

TF8535tiny22Form::TF8535tiny22Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent)
    : TFamilyFuseForm(device, modeMask, {}, parent) {
    TF8535tiny22Controls& c = model_.Controls();
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    rcen_ = new TRadioGroup(tr("RCEN Fuse:"), "RCEN", body);
    connect(rcen_, &TRadioGroup::Activated, this, [&c](int index) { c.RCEN.Index = index; });
    fstrt_ = new TRadioGroup(tr("FSTRT Fuse:"), "FSTRT", body);
    connect(fstrt_, &TRadioGroup::Activated, this, [&c](int index) { c.FSTRT.Index = index; });
    spien_ = new QCheckBox(tr("Serial Programming Enabled"), body);
    spien_->setObjectName("SPIEN");
    connect(spien_, &QCheckBox::toggled, this, [&c](bool checked) { c.SPIEN.Checked = checked; });
    column->addWidget(rcen_);
    column->addWidget(fstrt_);
    column->addWidget(spien_);
    AddEditorBody(body);
    ShowControls();
}

void TF8535tiny22Form::ShowControls() {
    const TF8535tiny22Controls& c = model_.Controls();
    rcen_->Show(c.RCEN);
    fstrt_->Show(c.FSTRT);
    ShowCheck(spien_, c.SPIEN);
}

}  // namespace telvari
