#pragma once

#include "fuses/Fmega103Model.h"
#include "fuses/forms/ClassicFuseForm.h"

class QComboBox;

namespace telvari {

class TRadioGroup;

// The classic editor of the ATmega103: start-up time and EESAVE.
class TFmega103Form : public TClassicFuseForm {
    Q_OBJECT

public:
    TFmega103Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent = nullptr);

    void SetLowFuse(const std::string& fuseTemplate, const std::string& bits) override;
    std::string GetLowFuse() override;
    const std::string& LowTemplate() const override { return model_.LowTemplate(); }

    const TFmega103Model& Model() const { return model_; }

private:
    void ShowControls();

    TFmega103Model model_;
    QComboBox* startup_;
    TRadioGroup* eesave_;
};

}  // namespace telvari
