#include "fuses/UpdiFuseModel.h"

#include <algorithm>

#include "fuses/UpdiFuseTexts.h"

namespace telvari {

namespace {

constexpr std::size_t Fuse4 = 4;
constexpr std::size_t Fuse9 = 9;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string HexByteText(std::uint8_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    return {Digits[value >> 4], Digits[value & 0x0F]};
}

std::uint8_t ParseFuseText(const std::string& text) {
    if (text.empty()) return 0;
    std::uint8_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return 0;
        value = static_cast<std::uint8_t>((value << 4) | digit);
    }
    return value;
}

TUpdiFuseModel::TUpdiFuseModel(const TDevice& device, TFusePrompts* prompts, TMirror mirror)
    : device_(device), prompts_(prompts), mirror_(std::move(mirror)) {
    fuseText_.fill("00");
    fuseText_[UpdiLockFuse] = HexByteText(UpdiUnlocked);
    controls_.WdtTimeout.Items = WatchdogPeriodItems();
    controls_.WdWindow.Items = WatchdogPeriodItems();
    controls_.BodActive.Items = BodActiveItems();
    controls_.BodSleep.Items = BodSleepItems();
    controls_.CrcSource.Items = CrcSourceItems();
    controls_.TimeoutDisable.Items = TimeoutDisableItems();
    controls_.UpdiPin.Items = UpdiPinItems();
    controls_.StartUpTime.Items = StartUpTimeItems();
    controls_.SupplyConfig.Items = SupplyConfigItems();
    controls_.DeviceName = device.Name;
}

bool TUpdiFuseModel::Has(unsigned element) const { return device_.HasFeature(ModeUpdi, element); }

bool TUpdiFuseModel::FuseWarnings() const { return prompts_ != nullptr && prompts_->FuseWarnings(); }

std::uint8_t TUpdiFuseModel::Byte(std::size_t index) const { return ParseFuseText(fuseText_.at(index)); }

void TUpdiFuseModel::Store(std::size_t index, std::uint8_t value) {
    fuseText_.at(index) = HexByteText(value);
    if (mirror_) mirror_(index, value);
}

void TUpdiFuseModel::Change(std::size_t index, std::uint8_t clear, std::uint8_t set) {
    Store(index, static_cast<std::uint8_t>((Byte(index) & ~clear) | set));
}

std::string TUpdiFuseModel::ValueLabel(std::size_t index) const {
    if (index == Fuse4 && Has(FeatureFuse4Reserved)) return {};
    return "0x" + fuseText_.at(index);
}

void TUpdiFuseModel::LoadDefaults() {
    const TUpdiFuseValues factory = UpdiFactoryFuses(device_);
    for (std::size_t i = 0; i < UpdiFuseCount; ++i) fuseText_[i] = HexByteText(factory[i]);
    RefreshControls();
    // The bytes no refresh hands on (the lock, FUSE3, FUSE9, a reserved FUSE04) are
    // defaults too: the programmer is left with what Program Fuses would write.
    if (!mirror_) return;
    const TUpdiFuseValues defaults = ToRecord();
    for (std::size_t i = 0; i < UpdiFuseCount; ++i) mirror_(i, defaults[i]);
}

void TUpdiFuseModel::LoadFromRecord(const TUpdiFuseValues& fuses) {
    for (std::size_t i = 0; i < UpdiFuseCount; ++i) fuseText_[i] = HexByteText(fuses[i]);
    RefreshControls();
}

TUpdiFuseValues TUpdiFuseModel::ToRecord() const {
    TUpdiFuseValues fuses;
    for (std::size_t i = 0; i < UpdiFuseCount; ++i) fuses[i] = Byte(i);
    fuses[Fuse9] = 0xFF;
    return fuses;
}

std::string TUpdiFuseModel::Summary() const {
    std::string text = "0x";
    for (std::size_t i = 0; i <= 8; ++i) text += fuseText_[i];
    if (!DxLayout()) return text + fuseText_[UpdiLockFuse];
    // Both unlock values count here, as they do for the lock check box.
    const std::uint8_t lock = Byte(UpdiLockFuse);
    const bool unlocked = lock == UpdiUnlocked || lock == UpdiUnlockedAlt;
    return text + " " + (unlocked ? DxUnlockedWord : DxLockedWord);
}

void TUpdiFuseModel::RefreshControls() {
    controls_.LockHintShown = DxLayout();
    controls_.DeviceName = device_.Name;
    DecodeWatchdog();
    DecodeBod();
    DecodeOscillator();
    DecodeFuse4();
    DecodeSystem0();
    DecodeSystem1();
    Store(7, Byte(7));
    Store(8, Byte(8));
    ShowLockBits();
    ShowTitles();
}

void TUpdiFuseModel::DecodeWatchdog() {
    const std::uint8_t value = Byte(0);
    const int period = std::min(value & 0x0F, 11);
    const int window = std::min(value >> 4, 11);
    controls_.WdtTimeout.Index = period;
    controls_.WdWindow.Index = window;
    Store(0, static_cast<std::uint8_t>(window * 16 + period));
}

void TUpdiFuseModel::DecodeBod() {
    const std::uint8_t value = Byte(1);
    const bool threeLevels = !DxLayout() && Has(FeatureThreeBodLevels);
    controls_.BodLevel.Items = BodLevelItems(DxLayout(), threeLevels);
    int level = value >> 5;
    if (DxLayout()) {
        level = (value >> 5) & 0x03;
        controls_.BodLevel.Index = level;
    } else if (threeLevels) {
        controls_.BodLevel.Index = level <= 1 ? 0 : level == 2 ? 1 : 2;
    } else {
        controls_.BodLevel.Index = level;
    }
    controls_.SampleFrequency.Checked = (value & 0x10) == 0;
    const int active = (value >> 2) & 0x03;
    const int sleep = std::min(value & 0x03, 2);
    controls_.BodActive.Index = active;
    controls_.BodSleep.Index = sleep;
    Store(1, static_cast<std::uint8_t>(level * 32 + (value & 0x10) + active * 4 + sleep));
}

void TUpdiFuseModel::DecodeOscillator() {
    std::uint8_t value = Byte(2);
    TUpdiList& list = controls_.OscFrequency;
    if (!DxLayout()) {
        if (!Has(FeatureKeepAllBits)) value &= 0x83;
        list.Items = {"01: Run at 16MHz", "10: Run at 20MHz"};
        controls_.OscLabel = "Oscillator Frequency FREQSEL";
        controls_.OscLock.Visible = true;
        list.Index = (value & 0x02) != 0 ? 1 : (value & 0x01) != 0 ? 0 : -1;
        controls_.OscLock.Checked = (value & 0x80) == 0;
    } else if (Has(FeatureOscHfFrequency)) {
        value &= 0x08;
        list.Items = {"0: Run at 16MHz", "1: Run at 20MHz"};
        controls_.OscLabel = "Oscillator Frequency OSCHFFRQ";
        controls_.OscLock.Visible = true;
        list.Index = value != 0 ? 1 : 0;
    } else {
        value &= 0x01;
        list.Items = {"00: Internal HS Oscillator", "01: Internal 32.768KHz Oscillator"};
        controls_.OscLabel = "Clock Select CLKSEL";
        controls_.OscLock = {false, false};
        list.Index = value;
    }
    Store(2, value);
}

void TUpdiFuseModel::DecodeFuse4() {
    if (Has(FeatureFuse4Reserved)) {
        controls_.Fuse04Visible = false;
        controls_.Fuse04Note = "FUSE04 IS RESERVED";
        controls_.Fuse04Title = "FUSE04: RESERVED";
        return;
    }
    const std::uint8_t value = Byte(Fuse4);
    controls_.Fuse04Visible = true;
    controls_.Fuse04Note.clear();
    for (int k = 0; k < 8; ++k) controls_.Fuse04Checked[k] = (value & (0x80 >> k)) == 0;
    controls_.Fuse04Title = "FUSE04: TCD0CFG";
    Store(Fuse4, value);
}

void TUpdiFuseModel::DecodeSystem0() {
    std::uint8_t value = Byte(5);
    TUpdiControls& c = controls_;
    const bool timeout = Has(FeatureTimeoutDisable);
    c.TimeoutDisable.Visible = timeout;
    c.PinLabelVisible = timeout;
    if (timeout) {
        c.PinLabel = "TOUTDIS";
        c.TimeoutDisable.Index = (value >> 4) & 0x01;
    }
    const bool crcSource = Has(FeatureCrcSource);
    c.BootCrc.Visible = !crcSource;
    c.AppCrc.Visible = !crcSource;
    c.CrcSource.Visible = crcSource;
    if (crcSource) {
        c.CrcSourceLabel = "CRCSRC";
        c.CrcSource.Index = value >> 6;
    } else {
        c.CrcSourceLabel.clear();
        c.BootCrc.Checked = (value & 0x80) == 0;
        c.AppCrc.Checked = (value & 0x40) == 0;
    }
    DecodeResetPin(value);
    if (DxLayout()) {
        c.Crc32 = {true, (value & 0x20) != 0};
        const bool updiPin = Has(FeatureUpdiPin);
        c.UpdiPin.Visible = updiPin;
        c.PinLabelVisible = updiPin;
        if (updiPin) {
            c.PinLabel = "UPDI PIN Config";
            c.UpdiPin.Index = (value >> 4) & 0x01;
        }
    } else {
        c.Crc32.Visible = false;
        c.UpdiPin.Visible = false;
    }
    c.EepromSave.Checked = (value & 0x01) != 0;
    c.SaveBootRow.Visible = Has(FeatureSaveBootRow);
    if (c.SaveBootRow.Visible) c.SaveBootRow.Checked = (value & 0x02) != 0;
    Store(5, value);
}

void TUpdiFuseModel::DecodeResetPin(std::uint8_t& value) {
    TUpdiList& list = controls_.ResetPin;
    list.Visible = true;
    if (Has(FeatureResetPinOneBit)) {
        list.Items = ResetPinItems(true, DxLayout(), false);
        list.Index = (value >> 3) & 0x01;
    } else if (Has(FeatureNoResetPin)) {
        list.Visible = false;
        value &= static_cast<std::uint8_t>(~0x3E);
    } else {
        list.Items = ResetPinItems(false, DxLayout(), Has(FeatureResetAltUpdi));
        if (DxLayout()) value &= static_cast<std::uint8_t>(~0x04);
        list.Index = (value >> 2) & 0x03;
    }
}

void TUpdiFuseModel::DecodeSystem1() {
    std::uint8_t value = Byte(6);
    controls_.StartUpTime.Index = value & 0x07;
    const bool keepAll = Has(FeatureKeepAllBits);
    std::uint8_t kept = keepAll ? value : static_cast<std::uint8_t>(value & 0x07);
    controls_.SupplyConfig.Visible = Has(FeatureMvio);
    if (controls_.SupplyConfig.Visible) {
        int supply = (value >> 3) & 0x03;
        if (supply == 0) supply = 1;
        if (supply == 3) supply = 2;
        controls_.SupplyConfig.Index = supply == 1 ? 0 : 1;
        kept = static_cast<std::uint8_t>((kept & ~0x18) | (supply << 3));
    }
    Store(6, kept);
}

void TUpdiFuseModel::ShowLockBits() {
    const std::uint8_t lock = Byte(UpdiLockFuse);
    controls_.Lock.Checked = lock != UpdiUnlocked && lock != UpdiUnlockedAlt;
    if (DxLayout())
        controls_.LockDisplay = std::string("0x") + (controls_.Lock.Checked ? DxLockedWord : DxUnlockedWord);
    else
        controls_.LockDisplay = "0x" + fuseText_[UpdiLockFuse];
}

void TUpdiFuseModel::ShowTitles() {
    const bool dx = DxLayout();
    controls_.Fuse7Title = dx ? "FUSE07: CODESIZE  0x" : "FUSE07: APPEND    0x";
    controls_.Fuse8Title = dx ? "FUSE08: BOOTSIZE  0x" : "FUSE08: BOOTEND   0x";
    controls_.LockTitle = dx ? "LOCKBITS" : "FUSE0A: LOCKBITS";
}

}  // namespace telvari
