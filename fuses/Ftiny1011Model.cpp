#include "fuses/Ftiny1011Model.h"

#include "fuses/FamilyFuseBits.h"
#include "fuses/FuseBitString.h"

namespace telvari {

namespace {
constexpr int PinIsReset = 0;
}  // namespace

TFtiny1011Model::TFtiny1011Model(const std::string& deviceName, bool withoutResetAndStartUp, TFusePrompts* prompts)
    : prompts_(prompts) {
    TFtiny1011Controls& c = controls_;
    if (deviceName == "ATtiny12")
        c.BodLevel = {true, true, {"1.8v (Fuse Clear)", "2.7v (Fuse Set)"}, 0};
    else
        c.BodLevel = {true, true, {"2.7v (Fuse Clear)", "5.0v (Fuse Set)"}, 0};
    c.ResetDisable.Visible = !withoutResetAndStartUp;
    c.StartUp.Visible = !withoutResetAndStartUp;
}

void TFtiny1011Model::SetLowFuse(const std::string& t, const std::string& bits) {
    lowTemplate_ = t;
    TFtiny1011Controls& c = controls_;
    auto bit = [&](char letter) { return BitOfLetter(t, bits, letter); };
    c.ResetDisable.Enabled = Holds(t, 'D');
    if (c.ResetDisable.Enabled) SelectByBit(c.ResetDisable, bit('D'));
    DecodeClockBod(c, t, bits);
    c.StartUp.Enabled = Holds(t, 'E');
    if (c.StartUp.Enabled)
        SelectByBit(c.StartUp, bit('E'));
    else
        c.StartUp.Visible = false;
    c.INtCap.Enabled = c.INtCap.Visible = Holds(t, 'J');
    if (c.INtCap.Enabled) {
        c.ResetDisable.Visible = false;
        SelectByBit(c.INtCap, bit('J'));
    }
}

char TFtiny1011Model::ResetDisableBit() {
    TFamilyChoice& resetDisable = controls_.ResetDisable;
    const char bit = BitOfSecondItem(resetDisable);
    if (bit == '1' || ConfirmProgramming(prompts_, RstdisblQuestion)) return bit;
    resetDisable.Index = PinIsReset;
    return '1';
}

std::string TFtiny1011Model::GetLowFuse() {
    const TFtiny1011Controls& c = controls_;
    return EncodeLetters(lowTemplate_, [this, &c](char letter) -> std::optional<char> {
        if (const std::optional<char> bit = EncodeClockBod(c, letter)) return bit;
        switch (letter) {
            case 'D': return ResetDisableBit();
            case 'E': return BitOfSecondItem(c.StartUp);
            case 'J': return BitOfSecondItem(c.INtCap);
            default: return std::nullopt;
        }
    });
}

void TFtiny1011Model::SetClockSourceTexts(const std::string& text) { ReplaceItems(controls_.ClockSource, text); }

std::string TFtiny1011Model::ClockSourceBits(int item) { return ClockChoiceBits(controls_, item, GetLowFuse()); }

}  // namespace telvari
