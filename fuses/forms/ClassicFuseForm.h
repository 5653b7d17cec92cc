#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Device.h"
#include "fuses/ClassicFuseModel.h"
#include "fuses/ClassicFuseRules.h"
#include "fuses/forms/FuseEditorForm.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace telvari {

class TeditBinaryForm;

// The classic fuse editor: the low, extended and high fuse bytes and the lock byte
// of a device that is not programmed through UPDI. Each fuse letter of a byte's
// template is a check box (checked = programmed); LB1 and LB2 of the lock byte
// form the lock mode, its other letters are check boxes too. The window fills it
// when a device is selected and reads it when fuses are programmed or saved.
class TClassicFuseForm : public TFuseEditorForm {
    Q_OBJECT

public:
    // The device and the current programmer kind's mode mask decide which bytes exist.
    TClassicFuseForm(const TDevice& device, std::uint16_t modeMask, QWidget* parent = nullptr);
    ~TClassicFuseForm() override;

    // Store the template and show the bits.
    virtual void SetLowFuse(const std::string& fuseTemplate, const std::string& bits);
    virtual void SetExtFuse(const std::string& fuseTemplate, const std::string& bits);
    virtual void SetHighFuse(const std::string& fuseTemplate, const std::string& bits);
    virtual void SetLockBits(const std::string& lockTemplate, const std::string& bits);
    // Shows lock bits read through another layout; the stored lock template stays.
    virtual void SetLockBitsThrough(const std::string& lockTemplate, const std::string& bits);
    // The controls encoded through the stored template: eight '0'/'1' characters.
    virtual std::string GetLowFuse();
    virtual std::string GetExtFuse();
    virtual std::string GetHighFuse();
    virtual std::uint8_t GetLockByte();
    // The device's choice lists; this editor shows every bit on its own and has no use for them.
    virtual void SetBootSizeTexts(const std::string& text);
    virtual void SetClockSourceTexts(const std::string& text);
    virtual void SetBodLevelTexts(const std::string& text);
    virtual void SetUlpFrequencyTexts(const std::string& text);

    // Refreshes the summary row.
    void myClick();
    // Loads the device's factory values into the editor only.
    void DefaultsButton1Click();
    void EditHexButtonClick();

    virtual const std::string& LowTemplate() const;
    virtual const std::string& ExtTemplate() const;
    virtual const std::string& HighTemplate() const;
    virtual const std::string& LockTemplate() const;

protected:
    // For the editors of a device family, which show the fuse bytes with controls
    // of their own; lock letters besides LB1 and LB2 that they handle are left out
    // of the lock check boxes.
    TClassicFuseForm(const TDevice& device, std::uint16_t modeMask, std::string_view familyLockLetters,
                     QWidget* parent);
    // Puts the family's controls where the bit check boxes stand.
    void AddEditorBody(QWidget* body);
    void ShowLockSelector(bool shown);
    void SetLockSelectorCaption(const QString& caption);
    std::optional<TLockMode> LockMode() const { return model_.LockMode(); }
    // The summary label of a byte: its title, "0x" and the bits as hex digits.
    void SetSummary(TClassicByte byte, const std::string& bits);

private:
    void Apply(const TClassicSet& set);
    TClassicValues CurrentValues();
    void ShowLetters(QGroupBox* group, TFuseByteBits& byte);
    void ShowLockMode();

    TClassicLayouts layouts_;
    TClassicFuseModel model_;
    QWidget* body_;
    QVBoxLayout* bodyColumn_;
    QGroupBox* lowGroup_;
    QGroupBox* extGroup_;
    QGroupBox* highGroup_;
    QGroupBox* lockGroup_;
    QComboBox* securitySelector_;
    QLabel* securityLabel_;
    QLabel* lowSummary_;
    QLabel* extSummary_;
    QLabel* highSummary_;
    QLabel* lockSummary_;
    TeditBinaryForm* editBinary_;
};

// Decode a bit string with the template the editor holds for that byte.
void SetFormLowFuseBits(TClassicFuseForm& form, const std::string& bits);
void SetFormExtFuseBits(TClassicFuseForm& form, const std::string& bits);
void SetFormHighFuseBits(TClassicFuseForm& form, const std::string& bits);
// With an empty template the stored lock template decodes; otherwise the given
// one (a read layout) serves for this one decode.
void SetFormLockBits(TClassicFuseForm& form, const std::string& bits, const std::string& lockTemplate);

}  // namespace telvari
