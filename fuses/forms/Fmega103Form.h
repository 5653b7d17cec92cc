#pragma once

#include "fuses/Fmega103Model.h"
#include "fuses/forms/FamilyFuseForm.h"

class QComboBox;

namespace telvari {

class TRadioGroup;

// The classic editor of the ATmega103: start-up time and EESAVE.
class TFmega103Form : public TFamilyFuseForm<TFmega103Model> {
    Q_OBJECT

public:
    TFmega103Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent = nullptr);

private:
    void ShowControls() override;

    QComboBox* startup_;
    TRadioGroup* eesave_;
};

}  // namespace telvari
