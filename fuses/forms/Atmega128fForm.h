#pragma once

#include "fuses/Atmega128fModel.h"
#include "fuses/forms/FamilyFuseForm.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace telvari {

class TFusePrompts;
class TRadioGroup;

// The classic editor of most ATtiny, ATmega, AT90CAN, AT90PWM and AT90USB devices:
// general options, clock, start-up, brown-out and boot section on the tab
// "Fuses", the lock and boot-lock modes on "Lockbits & Boot Options".
class TAtmega128fForm : public TFamilyFuseForm<TAtmega128fModel> {
    Q_OBJECT

public:
    TAtmega128fForm(const TDevice& device, std::uint16_t modeMask, TFusePrompts* prompts, QWidget* parent = nullptr);

    void SetLowFuse(const std::string& fuseTemplate, const std::string& bits) override;
    void SetExtFuse(const std::string& fuseTemplate, const std::string& bits) override;
    void SetHighFuse(const std::string& fuseTemplate, const std::string& bits) override;
    void SetLockBits(const std::string& lockTemplate, const std::string& bits) override;
    void SetLockBitsThrough(const std::string& lockTemplate, const std::string& bits) override;
    std::string GetLowFuse() override;
    std::string GetExtFuse() override;
    std::string GetHighFuse() override;
    std::uint8_t GetLockByte() override;
    void SetBootSizeTexts(const std::string& text) override;
    void SetClockSourceTexts(const std::string& text) override;
    void SetBodLevelTexts(const std::string& text) override;
    void SetUlpFrequencyTexts(const std::string& text) override;
    const std::string& ExtTemplate() const override { return model_.ExtTemplate(); }
    const std::string& HighTemplate() const override { return model_.HighTemplate(); }
    const std::string& LockTemplate() const override { return model_.LockTemplate(); }

private:
    QWidget* BuildFusesTab();
    QWidget* BuildLockTab();
    void ShowControls() override;
    // Encoding may uncheck an option whose warning was answered No.
    std::string Shown(std::string bits);
    // A pick in a list or group: the model takes the item, the summary follows.
    void Picked(TFamilyChoice& choice, int index);
    void GeneralOptionsClick(QListWidgetItem* item);
    void SutListClick(QListWidgetItem* item);

    QComboBox* lb_ = nullptr;
    QComboBox* bootBlockB0_ = nullptr;
    QComboBox* bootBlockB1_ = nullptr;
    QComboBox* bootSize_ = nullptr;
    TRadioGroup* resetVector_ = nullptr;
    QListWidget* generalOptions_ = nullptr;
    QListWidget* sutList_ = nullptr;
    TRadioGroup* bodLevel_ = nullptr;
    QComboBox* bodDetLevel_ = nullptr;
    TRadioGroup* bodPD_ = nullptr;
    TRadioGroup* bodAct_ = nullptr;
    QComboBox* ulpFrequency_ = nullptr;
    QGroupBox* clockGroup_ = nullptr;
    QComboBox* clockSource_ = nullptr;
    QListWidget* cksel_ = nullptr;
    QLabel* label6_ = nullptr;
    QLabel* label10_ = nullptr;
    QLabel* label7_ = nullptr;
    QLabel* label8_ = nullptr;
    QLabel* label11_ = nullptr;
    QLabel* label16_ = nullptr;
    QLabel* label13_ = nullptr;
    QLabel* label3_ = nullptr;
    QLabel* messageLab_ = nullptr;
};

}  // namespace telvari
