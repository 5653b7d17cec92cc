#pragma once

#include "fuses/F8535tiny22Model.h"
#include "fuses/forms/FamilyFuseForm.h"

class QCheckBox;

namespace telvari {

class TRadioGroup;

// The classic editor of the ATtiny22, AT90S2323, AT90S2343 and AT90S8535.
class TF8535tiny22Form : public TFamilyFuseForm<TF8535tiny22Model> {
    Q_OBJECT

public:
    TF8535tiny22Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent = nullptr);

private:
    void ShowControls() override;

    TRadioGroup* rcen_;
    TRadioGroup* fstrt_;
    QCheckBox* spien_;
};

}  // namespace telvari
