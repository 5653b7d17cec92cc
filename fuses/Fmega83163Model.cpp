/*
 * Runs an editor whose reset vector and boot size may sit in either fuse byte. Both Set operations
 * decode into the same controls, and SetLowFuse also consults the stored high template, so the
 * order of the two calls matters. Encode serves both bytes, as a letter means the same control in
 * either. The lock template and lock mode are not kept here and come from the caller.
 */
#include "fuses/Fmega83163Model.h"

#include "fuses/FamilyFuseBits.h"
#include "fuses/FamilyLockBits.h"
#include "fuses/FuseBitString.h"

namespace telvari {

TFmega83163Model::TFmega83163Model() {
    // The shared controls start with an empty level list, in which SelectItem can select nothing,
    // so these two lines must exist before the first decode.
    controls_.BodLevel = {true, true, {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"}, 0};
}

void TFmega83163Model::SetLowFuse(const std::string& t, const std::string& bits) {
    lowTemplate_ = t;
    TFmega83163Controls& c = controls_;
    DecodeClockBod(c, t, bits);
    // The reset vector and boot size belong to the high byte where the low one lacks them.
    if (Holds(t, 'N')) {
        c.ResetVector.Enabled = true;
        SelectByBit(c.ResetVector, BitOfLetter(t, bits, 'N'));
    } else if (!Holds(highTemplate_, 'N')) {
        c.ResetVector.Enabled = false;
    }
    if (Holds(t, 'O')) {
        c.BootSize.Visible = true;
    } else if (!Holds(highTemplate_, 'O')) {
        c.ResetVector.Enabled = false;
        c.BootSize.Visible = false;
    }
}

void TFmega83163Model::SetHighFuse(const std::string& t, const std::string& bits) {
    highTemplate_ = t;
    TFmega83163Controls& c = controls_;
    auto check = [&](TFamilyCheck& box, char letter) {
        box.Enabled = box.Visible = Holds(t, letter);
        // A box whose letter is missing keeps its old check while hidden; the high template then
        // has no place for it.
        if (box.Enabled) box.Checked = BitOfLetter(t, bits, letter) == '0';
    };
    check(c.EESAVE, 'Q');
    check(c.JTAGEN, 'Z');
    check(c.OCDEN, 'G');
    c.BootSize.Enabled = c.BootSize.Visible = Holds(t, 'P');
    // P '0' with O '1' gives item 2, provided the list has that many lines; otherwise nothing is
    // selected.
    if (c.BootSize.Enabled) SelectItem(c.BootSize, BootSizeItem(BitOfLetter(t, bits, 'P'), BitOfLetter(t, bits, 'O')));
    if (Holds(t, 'N')) {
        c.ResetVector.Enabled = true;
        SelectByBit(c.ResetVector, BitOfLetter(t, bits, 'N'));
    }
}

std::string TFmega83163Model::Encode(const std::string& fuseTemplate) const {
    const TFmega83163Controls& c = controls_;
    return EncodeLetters(fuseTemplate, [&c](char letter) -> std::optional<char> {
        if (const std::optional<char> bit = EncodeClockBod(c, letter)) return bit;
        switch (letter) {
            case 'Q': return ProgrammedIf(c.EESAVE.Checked);
            case 'Z': return ProgrammedIf(c.JTAGEN.Checked);
            case 'G': return ProgrammedIf(c.OCDEN.Checked);
            case 'N': return BitOfSecondItem(c.ResetVector);
            case 'O':
            case 'P': return BootSizeBit(c.BootSize, letter);
            default: return std::nullopt;
        }
    });
}

std::string TFmega83163Model::GetLowFuse() const { return Encode(lowTemplate_); }
std::string TFmega83163Model::GetHighFuse() const { return Encode(highTemplate_); }

void TFmega83163Model::DecodeBootLocks(const std::string& lockTemplate, const std::string& bits) {
    DecodeBootLock(controls_.BootBLockB0, lockTemplate, bits, BootLockApplication);
    DecodeBootLock(controls_.BootBlockB1, lockTemplate, bits, BootLockLoader);
}

std::uint8_t TFmega83163Model::GetLockByte(const std::string& lockTemplate, std::optional<TLockMode> mode) const {
    return FamilyLockByte(lockTemplate, mode,
                          {{&controls_.BootBLockB0, BootLockApplication}, {&controls_.BootBlockB1, BootLockLoader}});
}

// New texts clear the selection, which BootSizeBit then encodes as item 0, so they belong before
// the Set operation that selects an item.
void TFmega83163Model::SetBootSizeTexts(const std::string& text) { ReplaceItems(controls_.BootSize, text); }
void TFmega83163Model::SetClockSourceTexts(const std::string& text) { ReplaceItems(controls_.ClockSource, text); }

// The current controls are encoded first and only the CKSEL field of that byte is replaced, so the
// other low-byte settings carry over.
std::string TFmega83163Model::ClockSourceBits(int item) { return ClockChoiceBits(controls_, item, GetLowFuse()); }

}  // namespace telvari
