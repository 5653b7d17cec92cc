#include "fuses/UpdiFuseModel.h"
#include "fuses/UpdiFuseTexts.h"

namespace telvari {

namespace {

constexpr std::size_t Fuse4 = 4;
constexpr std::size_t Fuse5 = 5;
// FUSE05 of the AVR Dx/Ex layout: UPDIPINCFG, set while the pin is UPDI.
constexpr std::uint8_t UpdiPinBit = 0x10;
// FUSE05 of the tinyAVR layout: RSTPINCFG in bits 3..2, where 01 is UPDI.
constexpr std::uint8_t ResetPinField = 0x0C;
constexpr int ResetPinUpdi = 1;
// The tinyAVR 2-series keep UPDI on the pin with the RESET function moved.
constexpr int ResetPinUpdiAltReset = 3;

std::uint8_t Bits(int item, int shift, int width) {
    const int mask = (1 << width) - 1;
    return static_cast<std::uint8_t>((item & mask) << shift);
}

std::uint8_t Field(int shift, int width) { return Bits(-1, shift, width); }

std::uint8_t BitIf(bool condition, int bit) { return condition ? static_cast<std::uint8_t>(1u << bit) : 0; }

}  // namespace

void TUpdiFuseModel::ChangeWdtTimeout(int item) {
    controls_.WdtTimeout.Index = item;
    Change(0, Field(0, 4), Bits(item, 0, 4));
}

void TUpdiFuseModel::ChangeWdWindow(int item) {
    controls_.WdWindow.Index = item;
    Change(0, Field(4, 4), Bits(item, 4, 4));
}

void TUpdiFuseModel::ChangeBodLevel(int item) {
    controls_.BodLevel.Index = item;
    int level = item;
    if (!DxLayout() && Has(FeatureThreeBodLevels)) level = item == 0 ? 0 : item == 1 ? 2 : 7;
    Change(1, Field(5, 3), Bits(level, 5, 3));
}

void TUpdiFuseModel::ChangeSampleFrequency(bool checked) {
    controls_.SampleFrequency.Checked = checked;
    Change(1, Field(4, 1), BitIf(!checked, 4));
}

void TUpdiFuseModel::ChangeBodActive(int item) {
    controls_.BodActive.Index = item;
    Change(1, Field(2, 2), Bits(item, 2, 2));
}

void TUpdiFuseModel::ChangeBodSleep(int item) {
    controls_.BodSleep.Index = item;
    Change(1, Field(0, 2), Bits(item, 0, 2));
}

void TUpdiFuseModel::ChangeOscFrequency(int item) {
    controls_.OscFrequency.Index = item;
    if (!DxLayout()) {
        Change(2, Field(0, 2), item == 1 ? 0x02 : 0x01);
        return;
    }
    const std::uint8_t selected = Has(FeatureOscHfFrequency) ? 0x08 : 0x01;
    Store(2, item == 1 ? selected : 0x00);
}

void TUpdiFuseModel::ChangeOscLock(bool checked) {
    controls_.OscLock.Checked = checked;
    Change(2, Field(7, 1), BitIf(!checked, 7));
}

void TUpdiFuseModel::ChangeFuse04(int item, bool checked) {
    if (item < 0 || item > 7) return;
    controls_.Fuse04Checked[item] = checked;
    const int bit = 7 - item;
    Change(Fuse4, Field(bit, 1), BitIf(!checked, bit));
}

void TUpdiFuseModel::ChangeCrcSource(int item) {
    controls_.CrcSource.Index = item;
    Change(5, Field(6, 2), Bits(item, 6, 2));
}

void TUpdiFuseModel::ChangeBootCrc(bool checked) {
    controls_.BootCrc.Checked = checked;
    Change(5, Field(7, 1), BitIf(!checked, 7));
}

void TUpdiFuseModel::ChangeAppCrc(bool checked) {
    controls_.AppCrc.Checked = checked;
    Change(5, Field(6, 1), BitIf(!checked, 6));
}

void TUpdiFuseModel::ChangeCrc32(bool checked) {
    controls_.Crc32.Checked = checked;
    Change(5, Field(5, 1), BitIf(checked, 5));
}

void TUpdiFuseModel::ChangeTimeoutDisable(int item) {
    controls_.TimeoutDisable.Index = item;
    Change(5, Field(4, 1), BitIf(item == 1, 4));
}

bool TUpdiFuseModel::RefusesUpdiPinAsGpio() {
    if (!FuseWarnings()) return false;
    if (!prompts_->ConfirmLeavingUpdi(UpdiToGpioQuestion)) return true;
    warnedPin_ = 0;
    return false;
}

void TUpdiFuseModel::WarnLeavingUpdi(std::uint8_t setting) {
    if (!FuseWarnings()) return;
    prompts_->ShowWarning(LeaveUpdiWarning);
    warnedPin_ = setting;
}

bool TUpdiFuseModel::LeavesNoUpdiPin(std::uint8_t system) const {
    if (DxLayout()) return Has(FeatureUpdiPin) && (system & UpdiPinBit) == 0;
    // Without the two-bit field the UPDI pin is a pin of its own.
    if (Has(FeatureResetPinOneBit) || Has(FeatureNoResetPin)) return false;
    const int pin = (system & ResetPinField) >> 2;
    return pin != ResetPinUpdi && !(pin == ResetPinUpdiAltReset && Has(FeatureResetAltUpdi));
}

std::uint8_t TUpdiFuseModel::PinSetting(std::uint8_t system) const {
    return system & (DxLayout() ? UpdiPinBit : ResetPinField);
}

bool TUpdiFuseModel::ConfirmPinSetting() {
    const std::uint8_t system = Byte(Fuse5);
    if (!LeavesNoUpdiPin(system) || warnedPin_ == PinSetting(system)) return true;
    if (prompts_ == nullptr || !prompts_->ConfirmLeavingUpdi(DxLayout() ? UpdiToGpioQuestion : LeaveUpdiQuestion))
        return false;
    warnedPin_ = PinSetting(system);
    return true;
}

void TUpdiFuseModel::ChangeUpdiPin(int item) {
    if (item == 0 && RefusesUpdiPinAsGpio()) {
        controls_.UpdiPin.Index = 1;
        return;
    }
    controls_.UpdiPin.Index = item;
    Change(5, Field(4, 1), BitIf(item == 1, 4));
}

void TUpdiFuseModel::ChangeResetPin(int item) {
    if (Has(FeatureResetPinOneBit)) {
        controls_.ResetPin.Index = item;
        Change(5, Field(3, 1), Bits(item, 3, 1));
        return;
    }
    if (DxLayout() && item == 1) item = 0;
    if (!DxLayout() && item != ResetPinUpdi) WarnLeavingUpdi(Bits(item, 2, 2));
    controls_.ResetPin.Index = item;
    Change(5, Field(2, 2), Bits(item, 2, 2));
}

void TUpdiFuseModel::ChangeEepromSave(bool checked) {
    controls_.EepromSave.Checked = checked;
    Change(5, Field(0, 1), BitIf(checked, 0));
}

void TUpdiFuseModel::ChangeSaveBootRow(bool checked) {
    controls_.SaveBootRow.Checked = checked;
    Change(5, Field(1, 1), BitIf(checked, 1));
}

void TUpdiFuseModel::ChangeStartUpTime(int item) {
    controls_.StartUpTime.Index = item;
    Change(6, Field(0, 3), Bits(item, 0, 3));
}

void TUpdiFuseModel::ChangeSupplyConfig(int item) {
    controls_.SupplyConfig.Index = item;
    Store(6, static_cast<std::uint8_t>((Byte(6) & 0x07) + (item == 0 ? 8 : 16)));
}

void TUpdiFuseModel::ChangeFuse7(std::uint32_t value) { Store(7, static_cast<std::uint8_t>(value)); }

void TUpdiFuseModel::ChangeFuse8(std::uint32_t value) { Store(8, static_cast<std::uint8_t>(value)); }

void TUpdiFuseModel::ChangeLock(bool checked) {
    Store(UpdiLockFuse, checked ? 0x3A : UpdiUnlocked);
    ShowLockBits();
}

TUpdiHexEntries TUpdiFuseModel::HexEntries() const {
    TUpdiHexEntries entries;
    entries.Fuse04Shown = !Has(FeatureFuse4Reserved);
    for (std::size_t i = 0; i < entries.Texts.size(); ++i)
        if (i != Fuse4 || entries.Fuse04Shown) entries.Texts[i] = fuseText_[i];
    return entries;
}

void TUpdiFuseModel::CloseHexEntries(TUpdiHexEntries& entries,
                                     const std::array<std::optional<std::uint32_t>, 7>& values) const {
    for (std::size_t i : {0u, 1u, 2u, 4u, 5u, 6u}) {
        if (i == Fuse4 && !entries.Fuse04Shown) continue;
        if (!values[i]) continue;
        auto value = static_cast<std::uint8_t>(*values[i]);
        if (i == Fuse5 && DxLayout()) value &= static_cast<std::uint8_t>(~0x04);
        entries.Texts[i] = HexByteText(value);
    }
}

void TUpdiFuseModel::ApplyHexEntries(const TUpdiHexEntries& entries) {
    const std::uint8_t systemBefore = Byte(Fuse5);
    for (std::size_t i = 0; i < entries.Texts.size(); ++i)
        if (i != Fuse4 || entries.Fuse04Shown) fuseText_[i] = entries.Texts[i];
    ConfirmPinChanges(systemBefore);
    RefreshControls();
}

// The hex entries reach the pin bits past the controls, so they ask the same.
void TUpdiFuseModel::ConfirmPinChanges(std::uint8_t systemBefore) {
    const std::uint8_t system = Byte(Fuse5);
    if (DxLayout()) {
        const bool toGpio = (systemBefore & UpdiPinBit) != 0 && (system & UpdiPinBit) == 0;
        if (Has(FeatureUpdiPin) && toGpio && RefusesUpdiPinAsGpio())
            fuseText_[Fuse5] = HexByteText(static_cast<std::uint8_t>(system | UpdiPinBit));
        return;
    }
    // Without the two-bit field the RESET pin never carries UPDI.
    if (Has(FeatureResetPinOneBit) || Has(FeatureNoResetPin)) return;
    const bool changed = ((systemBefore ^ system) & ResetPinField) != 0;
    if (changed && ((system & ResetPinField) >> 2) != ResetPinUpdi) WarnLeavingUpdi(system & ResetPinField);
}

}  // namespace telvari
