#pragma once

#include "fuses/F8535tiny22Model.h"
#include "fuses/forms/ClassicFuseForm.h"

class QCheckBox;

namespace telvari {

class TRadioGroup;

// The classic editor of the ATtiny22, AT90S2323, AT90S2343 and AT90S8535.
class TF8535tiny22Form : public TClassicFuseForm {
    Q_OBJECT

public:
    TF8535tiny22Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent = nullptr);

    void SetLowFuse(const std::string& fuseTemplate, const std::string& bits) override;
    std::string GetLowFuse() override;
    const std::string& LowTemplate() const override { return model_.LowTemplate(); }

    const TF8535tiny22Model& Model() const { return model_; }

private:
    void ShowControls();

    TF8535tiny22Model model_;
    TRadioGroup* rcen_;
    TRadioGroup* fstrt_;
    QCheckBox* spien_;
};

}  // namespace telvari
