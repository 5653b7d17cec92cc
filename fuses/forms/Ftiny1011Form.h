#pragma once

#include "fuses/Ftiny1011Model.h"
#include "fuses/forms/FamilyFuseForm.h"

class QCheckBox;
class QComboBox;
class QListWidget;

namespace telvari {

class TFusePrompts;
class TRadioGroup;

// The classic editor of the ATtiny12 and ATtiny15: the low fuse byte.
class TFtiny1011Form : public TFamilyFuseForm<TFtiny1011Model> {
    Q_OBJECT

public:
    // Without prompts no fuse warning is asked.
    TFtiny1011Form(const TDevice& device, std::uint16_t modeMask, TFusePrompts* prompts, QWidget* parent = nullptr);

    void SetClockSourceTexts(const std::string& text) override;

protected:
    // The AT90S2333 and AT90S4433 have no reset-pin or start-up choice.
    TFtiny1011Form(const TDevice& device, std::uint16_t modeMask, bool withoutResetAndStartUp, TFusePrompts* prompts,
                   QWidget* parent);

private:
    void ShowControls() override;

    QCheckBox* spien_;
    TRadioGroup* brownOut_;
    TRadioGroup* bodLevel_;
    TRadioGroup* resetDisable_;
    TRadioGroup* startUp_;
    TRadioGroup* intCap_;
    QComboBox* clockSource_;
    QListWidget* cksel_;
};

// The same editor for the AT90S2333 and AT90S4433.
class TFtiny2Form : public TFtiny1011Form {
    Q_OBJECT

public:
    TFtiny2Form(const TDevice& device, std::uint16_t modeMask, QWidget* parent = nullptr);
};

}  // namespace telvari
