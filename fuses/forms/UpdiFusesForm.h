#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "core/Device.h"
#include "core/UpdiFuseValues.h"
#include "fuses/FusePrompts.h"
#include "fuses/UpdiFuseModel.h"
#include "fuses/forms/FuseEditorForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

namespace telvari {

class TISPProgrammer;
class THexByteEdit;

// The UPDI fuse editor: the eleven fuse bytes of a UPDI device in the tinyAVR and
// megaAVR 0 layout or the AVR Dx/Ex layout. Every byte it decodes or changes is
// also stored into the current programmer's UpdiFuses.
class TUpdiFusesForm : public TFuseEditorForm {
    Q_OBJECT

public:
    // Programmer and prompts may be none: nothing is mirrored, no warning is shown.
    TUpdiFusesForm(const TDevice& device, TISPProgrammer* programmer, TFusePrompts* prompts,
                   QWidget* parent = nullptr);
    ~TUpdiFusesForm() override;

    // The programmer whose fuse image the editor mirrors into; set again when the
    // window replaces its programmer.
    void SetProgrammer(TISPProgrammer* programmer);

    void LoadDefaults();
    void LoadFromRecord(const TUpdiFuseValues& fuses);
    // FUSE9 is handed out as 0xFF.
    void UpdiFusesToRecord(TUpdiFuseValues& fuses) const;
    // "0x" with FUSE0 to FUSE8 and the lock, for the status texts.
    std::string UpdiFuseSummary() const;
    // Before Program Fuses: a UPDI pin setting the operator has not seen the
    // warning for is asked about; false when refused.
    bool ConfirmPinSetting() { return model_.ConfirmPinSetting(); }

    // For the file loaders, which write texts and then refresh and show the lock.
    const std::string& FuseText(std::size_t index) const { return model_.FuseText(index); }
    void SetFuseText(std::size_t index, const std::string& text);
    void RefreshControls();
    void ShowLockBits();

    void editHexButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void Mirror(std::size_t index, std::uint8_t value);
    // Shows the model's control states without raising change signals.
    void ShowControls();
    template <typename Change>
    void Changed(Change change);

    TISPProgrammer* programmer_;
    TUpdiFuseModel model_;

    QComboBox* wdtTimeout_ = nullptr;
    QComboBox* wdWindow_ = nullptr;
    QComboBox* bodLevel_ = nullptr;
    QCheckBox* sampleFrequency_ = nullptr;
    QComboBox* bodActive_ = nullptr;
    QComboBox* bodSleep_ = nullptr;
    QCheckBox* oscLock_ = nullptr;
    QComboBox* oscFrequency_ = nullptr;
    QLabel* oscLabel_ = nullptr;
    QListWidget* fuse04_ = nullptr;
    QLabel* fuse04Note_ = nullptr;
    QComboBox* crcSource_ = nullptr;
    QLabel* crcSourceLabel_ = nullptr;
    QCheckBox* bootCrc_ = nullptr;
    QCheckBox* appCrc_ = nullptr;
    QCheckBox* crc32_ = nullptr;
    QComboBox* timeoutDisable_ = nullptr;
    QComboBox* updiPin_ = nullptr;
    QLabel* pinLabel_ = nullptr;
    QComboBox* resetPin_ = nullptr;
    QLabel* resetPinLabel_ = nullptr;
    QCheckBox* eepromSave_ = nullptr;
    QCheckBox* saveBootRow_ = nullptr;
    QComboBox* startUpTime_ = nullptr;
    QComboBox* supplyConfig_ = nullptr;
    QLabel* supplyLabel_ = nullptr;
    QLabel* lockTitle_ = nullptr;
    QCheckBox* lock_ = nullptr;
    std::array<QLabel*, 7> valueLabels_{};
    QLabel* fuse4Title_ = nullptr;
    QLabel* fuse7Title_ = nullptr;
    QLabel* fuse8Title_ = nullptr;
    THexByteEdit* fuse7_ = nullptr;
    THexByteEdit* fuse8_ = nullptr;
    QLabel* summaryLockTitle_ = nullptr;
    QLabel* lockDisplay_ = nullptr;
    QLabel* deviceName_ = nullptr;
};

}  // namespace telvari
