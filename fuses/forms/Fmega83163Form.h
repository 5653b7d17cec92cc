#pragma once

#include "fuses/Fmega83163Model.h"
#include "fuses/forms/FamilyFuseForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

namespace telvari {

class TRadioGroup;

// The classic editor of the ATmega161, ATmega163 and ATmega323: fuses, boot
// section and the boot-lock modes beside the lock selector.
class TFmega83163Form : public TFamilyFuseForm<TFmega83163Model> {
    Q_OBJECT

public:
    TFmega83163Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent = nullptr);

    void SetHighFuse(const std::string& fuseTemplate, const std::string& bits) override;
    void SetLockBits(const std::string& lockTemplate, const std::string& bits) override;
    void SetLockBitsThrough(const std::string& lockTemplate, const std::string& bits) override;
    std::string GetHighFuse() override;
    std::uint8_t GetLockByte() override;
    void SetBootSizeTexts(const std::string& text) override;
    void SetClockSourceTexts(const std::string& text) override;
    const std::string& HighTemplate() const override { return model_.HighTemplate(); }

private:
    void ShowControls() override;

    TRadioGroup* brownOut_;
    TRadioGroup* bodLevel_;
    QCheckBox* jtagen_;
    QCheckBox* eesave_;
    QCheckBox* ocden_;
    QCheckBox* spien_;
    TRadioGroup* resetVector_;
    QLabel* label7_;
    QComboBox* bootSize_;
    QComboBox* clockSource_;
    QListWidget* cksel_;
    QComboBox* bootBlockB0_;
    QComboBox* bootBlockB1_;
};

}  // namespace telvari
