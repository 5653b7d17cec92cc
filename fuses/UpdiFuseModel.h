#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Device.h"
#include "core/UpdiFuseValues.h"
#include "fuses/FusePrompts.h"
#include "fuses/UpdiFuseControls.h"

namespace telvari {

// The hex entry dialog's copies of FUSE0 to FUSE6; FUSE04 is offered only where it
// is not reserved.
struct TUpdiHexEntries {
    std::array<std::string, 7> Texts;
    bool Fuse04Shown = true;
};

// The UPDI fuse editor without its window: the eleven bytes as two-digit
// hexadecimal texts, the controls decoded from them and every change rule. Each
// byte it decodes or changes goes to the mirror (the programmer's fuse image).
class TUpdiFuseModel {
public:
    using TMirror = std::function<void(std::size_t index, std::uint8_t value)>;

    // Without prompts the fuse warnings count as switched off.
    TUpdiFuseModel(const TDevice& device, TFusePrompts* prompts, TMirror mirror);

    // Every byte, those no control shows included, goes to the mirror.
    void LoadDefaults();
    void LoadFromRecord(const TUpdiFuseValues& fuses);
    // FUSE9 is always handed out as 0xFF.
    TUpdiFuseValues ToRecord() const;
    std::string Summary() const;

    // Rebuilds every control from the texts and writes the cleaned bytes back.
    void RefreshControls();
    // The lock controls from FUSE10; stores nothing.
    void ShowLockBits();

    const std::string& FuseText(std::size_t index) const { return fuseText_.at(index); }
    // Written directly by the file loaders, which then refresh.
    void SetFuseText(std::size_t index, std::string text) { fuseText_.at(index) = std::move(text); }
    // "0x" and the byte's text; empty for a reserved FUSE04.
    std::string ValueLabel(std::size_t index) const;
    bool DxLayout() const { return Has(FeatureDxLayout); }
    bool Has(unsigned element) const;
    const TUpdiControls& Controls() const { return controls_; }

    void ChangeWdtTimeout(int item);
    void ChangeWdWindow(int item);
    void ChangeBodLevel(int item);
    void ChangeSampleFrequency(bool checked);
    void ChangeBodActive(int item);
    void ChangeBodSleep(int item);
    void ChangeOscFrequency(int item);
    void ChangeOscLock(bool checked);
    void ChangeFuse04(int item, bool checked);
    void ChangeCrcSource(int item);
    void ChangeBootCrc(bool checked);
    void ChangeAppCrc(bool checked);
    void ChangeCrc32(bool checked);
    void ChangeTimeoutDisable(int item);
    void ChangeUpdiPin(int item);
    void ChangeResetPin(int item);
    void ChangeEepromSave(bool checked);
    void ChangeSaveBootRow(bool checked);
    void ChangeStartUpTime(int item);
    void ChangeSupplyConfig(int item);
    void ChangeFuse7(std::uint32_t value);
    void ChangeFuse8(std::uint32_t value);
    void ChangeLock(bool checked);

    // Whether FUSE05 may be written to the device: when it keeps the UPDI pin, or
    // when the operator has seen the editor's warning for its pin setting, with a
    // control or Edit HEX, or now, as this asks (the Fuse Warnings option aside).
    // A setting that came from a file or the settings is thus never written unseen.
    bool ConfirmPinSetting();

    TUpdiHexEntries HexEntries() const;
    // "Close": the entries' values (low byte) become the dialog's texts; an
    // emptied entry (none) keeps its text.
    void CloseHexEntries(TUpdiHexEntries& entries, const std::array<std::optional<std::uint32_t>, 7>& values) const;
    // After "Close": the texts go back and the controls are rebuilt. A change that
    // takes the UPDI pin or the RESET pin away from UPDI asks first, as the
    // controls do.
    void ApplyHexEntries(const TUpdiHexEntries& entries);

private:
    std::uint8_t Byte(std::size_t index) const;
    // Writes the text and hands the byte to the mirror.
    void Store(std::size_t index, std::uint8_t value);
    void Change(std::size_t index, std::uint8_t clear, std::uint8_t set);
    bool FuseWarnings() const;
    // With the warnings on: asks before the UPDI pin becomes GPIO; true when the
    // operator refuses.
    bool RefusesUpdiPinAsGpio();
    // With the warnings on: tells that a RESET pin other than UPDI needs a 12 V
    // pulse; setting is the RESET pin field it is about.
    void WarnLeavingUpdi(std::uint8_t setting);
    // FUSE05 with a pin setting that leaves no UPDI pin: the AVR Dx/Ex UPDI pin as
    // GPIO, or the tinyAVR pin as GPIO, RESET or a reserved setting.
    bool LeavesNoUpdiPin(std::uint8_t system) const;
    // The bits of FUSE05 that configure the UPDI pin.
    std::uint8_t PinSetting(std::uint8_t system) const;
    void ConfirmPinChanges(std::uint8_t systemBefore);

    void DecodeWatchdog();
    void DecodeBod();
    void DecodeOscillator();
    void DecodeFuse4();
    void DecodeSystem0();
    void DecodeResetPin(std::uint8_t& value);
    void DecodeSystem1();
    void ShowTitles();

    const TDevice& device_;
    TFusePrompts* prompts_;
    TMirror mirror_;
    std::array<std::string, UpdiFuseCount> fuseText_;
    TUpdiControls controls_;
    // The pin setting the operator last accepted the editor's warning for.
    std::optional<std::uint8_t> warnedPin_;
};

// Two upper-case hexadecimal digits.
std::string HexByteText(std::uint8_t value);
// A byte text as the loaders may write it: hexadecimal digits of either case, the
// low byte of larger values; anything else reads as 0.
std::uint8_t ParseFuseText(const std::string& text);

}  // namespace telvari
