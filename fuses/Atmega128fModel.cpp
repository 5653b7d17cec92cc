#include "fuses/Atmega128fModel.h"

#include <algorithm>
#include <array>

#include "core/TextHelpers.h"
#include "fuses/FamilyFuseBits.h"
#include "fuses/FamilyLockBits.h"
#include "fuses/FuseBitString.h"

namespace telvari {

namespace {

struct TOption {
    char Letter;
    const char* Text;
};

// In the order in which decoding appends their items.
constexpr std::array<TOption, 25> GeneralOptions = {{
    {'^', "Disable Clock Failure Detection (CFD)"},
    {'p', "Enable Hardware Boot Enable (HWBE)"},
    {'r', "PSC Reset Behaviour (PSCRB)"},
    {'s', "PSCOUTnA Reset Value (PSCRVA)"},
    {'t', "PSCOUTnB Reset Value (PSCRVB)"},
    {'o', "Enable PSCOUT Reset Value (PSCRV)"},
    {'l', "Enable PSC2 Reset Behaviour (PSC2RB)"},
    {'m', "Enable PSC1 Reset Behaviour (PSC1RB)"},
    {'n', "Enable PSC0 Reset Behaviour (PSC0RB)"},
    {'j', "Enable Self programming (SPMEN or SELFPRGEN)"},
    {'k', "Enable debugWire (DWEN)"},
    {'d', "Enable Atmega161 compatibility mode (M161C)"},
    {'c', "Enable PLL internal clock"},
    {'b', "Enable AT90S8535 compatibility mode (S8535C)"},
    {'a', "Enable AT90S4414/8515 compatibility mode (S8515C)"},
    {'$', "Enable ATmega103 compatibility mode (M103C)"},
    {'+', "Watchdog Always On (WDTON)"},
    {'G', "Enable OCD (OCDEN)"},
    {'Z', "Enable JTAG (JTAGEN)"},
    {'!', "CKOPT Programmed"},
    {'Q', "EEPROM memory is preserved after Chip Erase (EESAVE)"},
    {'H', "Enable Brown Out Detector (BODEN)"},
    {'D', "RESET Pin is I/O (RSTDISBL)"},
    {'e', "Enable Divide clock by 8 (CKDIV8)"},
    {'f', "Enable Clock Output (CKOUT)"},
}};

// CKSEL3 to CKSEL0, in the order of the CKSEL list.
constexpr std::array<TOption, 4> CkselLetters = {{{'F', "CKSEL3"}, {'C', "CKSEL2"}, {'B', "CKSEL1"}, {'A', "CKSEL0"}}};
constexpr std::array<TOption, 2> SutLetters = {{{'R', "SUT0 Programmed"}, {'S', "SUT1 Programmed"}}};

constexpr char RstdisblLetter = 'D';
constexpr char DwenLetter = 'k';
constexpr char SpienLetter = 'K';

int One(char bit) { return bit == '1' ? 1 : 0; }

// BOD PD and BOD ACT: (high, low) 01 Sample, 10 Enabled, 11 Disabled, 00 none.
void DecodeBodMode(TFamilyChoice& choice, std::optional<char> high, std::optional<char> low) {
    choice.Visible = true;
    static constexpr int ItemOfState[] = {-1, 0, 1, 2};
    SelectItem(choice, high && low ? ItemOfState[One(*high) * 2 + One(*low)] : -1);
}

std::optional<char> EncodeBodMode(const TFamilyChoice& choice, bool highBit) {
    if (highBit) return choice.Index <= 0 ? '0' : '1';
    return ProgrammedIf(choice.Index == 1);
}

// A list whose lines count the code down from all ones.
int ItemOfCode(const TFamilyChoice& choice, int code, int allOnes) {
    return std::min(allOnes - code, static_cast<int>(choice.Items.size()) - 1);
}

}  // namespace

TAtmega128fModel::TAtmega128fModel(bool tpiKind, TFusePrompts* prompts) : tpiKind_(tpiKind), prompts_(prompts) {}

void TAtmega128fModel::Decode(const std::string& t, const std::string& bits) {
    TAtmega128fControls& c = controls_;
    auto bit = [&](char letter) { return BitOfLetter(t, bits, letter); };

    if (Holds(t, 'u') || Holds(t, 'v')) DecodeBodMode(c.BodPD, bit('u'), bit('v'));
    if (Holds(t, 'w') || Holds(t, 'x')) DecodeBodMode(c.bodAct, bit('w'), bit('x'));
    if (Holds(t, 'I')) {
        c.BodLevel.Visible = true;
        SelectByBit(c.BodLevel, bit('I'));
    }
    if (Holds(t, 'N')) {
        c.ResetVector.Visible = true;
        SelectByBit(c.ResetVector, bit('N'));
    }
    if (Holds(t, 'P')) {
        c.BootSize.Visible = true;
        SelectItem(c.BootSize, BootSizeItem(bit('P'), bit('O')));
    }
    for (const TOption& option : GeneralOptions)
        if (Holds(t, option.Letter)) DecodeOption(c.GeneralOptions, option.Letter, option.Text, bit(option.Letter));
    for (const TOption& sut : SutLetters)
        if (Holds(t, sut.Letter)) DecodeOption(c.SutList, sut.Letter, sut.Text, bit(sut.Letter));
    c.MessageLab = Holds(t, SpienLetter) ? SpienNote : "";
    if (Holds(t, 'g')) {
        c.BODdetlevel.Visible = true;
        // A brown-out field narrower than three bits has its missing bits at one.
        auto level = [&](char letter) { return Holds(t, letter) ? bit(letter) : std::optional<char>('1'); };
        const std::optional<char> g = bit('g');
        const std::optional<char> h = level('h');
        const std::optional<char> i = level('i');
        SelectItem(c.BODdetlevel, g && h && i ? ItemOfCode(c.BODdetlevel, One(*i) * 4 + One(*h) * 2 + One(*g), 7) : -1);
    }
    if (Holds(t, 'y')) {
        c.ULPFrequency.Visible = true;
        const std::optional<char> y = bit('y');
        const std::optional<char> z = bit('z');
        const std::optional<char> w = bit('%');
        int item = -1;
        if (y && z && w) {
            const int code = One(*y) * 4 + One(*z) * 2 + One(*w);
            item = code >= 3 ? ItemOfCode(c.ULPFrequency, code, 7) : 0;
        }
        SelectItem(c.ULPFrequency, item);
    }
}

void TAtmega128fModel::SetLowFuse(const std::string& fuseTemplate, const std::string& bits) {
    lowTemplate_ = fuseTemplate;
    TAtmega128fControls& c = controls_;
    c.CKSEL.Items.clear();
    unsigned cksel = 0;
    const bool readable = Decodable(fuseTemplate, bits);
    for (const TOption& letter : CkselLetters) {
        const std::optional<char> bit = BitOfLetter(fuseTemplate, bits, letter.Letter);
        if (Holds(fuseTemplate, letter.Letter)) DecodeOption(c.CKSEL, letter.Letter, letter.Text, bit);
        cksel = cksel * 2 + (bit == '1' ? 1 : 0);
    }
    c.SutList.Items.clear();
    c.SutList.Visible = !tpiKind_;
    Decode(fuseTemplate, bits);
    if (!Holds(fuseTemplate, 'A')) return;
    if (!readable) {
        c.ClockSource.Index = -1;
        return;
    }
    for (std::size_t i = 0; i < c.ClockSource.Items.size(); ++i)
        if (ClockLineCode(c.ClockSource.Items[i]) == cksel) c.ClockSource.Index = static_cast<int>(i);
}

void TAtmega128fModel::SetExtFuse(const std::string& fuseTemplate, const std::string& bits) {
    extTemplate_ = fuseTemplate;
    Decode(fuseTemplate, bits);
}

void TAtmega128fModel::SetHighFuse(const std::string& fuseTemplate, const std::string& bits) {
    highTemplate_ = fuseTemplate;
    Decode(fuseTemplate, bits);
}

char TAtmega128fModel::EncodeOption(TFamilyCheckItem& item) {
    if (!item.Checked) return '1';
    const char* question = item.Letter == RstdisblLetter ? RstdisblQuestion
                           : item.Letter == DwenLetter   ? DwenQuestion
                                                         : nullptr;
    if (question == nullptr || ConfirmProgramming(prompts_, question)) return '0';
    item.Checked = false;
    return '1';
}

std::optional<char> TAtmega128fModel::EncodeLetter(char letter) {
    TAtmega128fControls& c = controls_;
    for (TFamilyCheckList* list : {&c.GeneralOptions, &c.CKSEL, &c.SutList})
        if (TFamilyCheckItem* item = FindItem(*list, letter)) return EncodeOption(*item);
    // A list without a selection encodes as its first item: all bits unprogrammed.
    const int level = std::max(c.BODdetlevel.Index, 0);
    const int ulp = std::max(c.ULPFrequency.Index, 0);
    switch (letter) {
        case 'I': return BitOfSecondItem(c.BodLevel);
        case 'N': return BitOfSecondItem(c.ResetVector);
        case 'g': return ProgrammedIf((level & 1) != 0);
        case 'h': return ProgrammedIf((level & 2) != 0);
        case 'i': return ProgrammedIf((level & 4) != 0);
        case 'O':
        case 'P': return BootSizeBit(c.BootSize, letter);
        case 'u': return EncodeBodMode(c.BodPD, true);
        case 'v': return EncodeBodMode(c.BodPD, false);
        case 'w': return EncodeBodMode(c.bodAct, true);
        case 'x': return EncodeBodMode(c.bodAct, false);
        case 'y': return ProgrammedIf(ulp == 4);
        case 'z': return ProgrammedIf(ulp == 2 || ulp == 3);
        case '%': return ProgrammedIf(ulp == 1 || ulp == 3);
        case SpienLetter: return '0';
        default: return std::nullopt;
    }
}

std::string TAtmega128fModel::Encode(const std::string& fuseTemplate) {
    return EncodeLetters(fuseTemplate, [this](char letter) { return EncodeLetter(letter); });
}

std::string TAtmega128fModel::GetLowFuse() { return Encode(lowTemplate_); }
std::string TAtmega128fModel::GetExtFuse() { return Encode(extTemplate_); }
std::string TAtmega128fModel::GetHighFuse() { return Encode(highTemplate_); }

void TAtmega128fModel::SetLockBits(const std::string& lockTemplate, const std::string& bits) {
    lockTemplate_ = lockTemplate;
    TAtmega128fControls& c = controls_;
    c.BootBlockB0.Visible = false;
    c.BootBlockB1.Visible = false;
    const std::optional<char> lb1 = BitOfLetter(lockTemplate, bits, LockLetterLB1);
    const std::optional<char> lb2 = BitOfLetter(lockTemplate, bits, LockLetterLB2);
    // LB2 programmed alone is no lock mode.
    static constexpr int ModeOfState[] = {2, -1, 1, 0};
    SelectItem(c.LB, lb1 && lb2 ? ModeOfState[One(*lb2) * 2 + One(*lb1)] : -1);
    if (Holds(lockTemplate, BootLockApplication.Low)) {
        c.BootBlockB0.Visible = true;
        DecodeBootLock(c.BootBlockB0, lockTemplate, bits, BootLockApplication);
    }
    if (Holds(lockTemplate, BootLockLoader.Low)) {
        c.BootBlockB1.Visible = true;
        DecodeBootLock(c.BootBlockB1, lockTemplate, bits, BootLockLoader);
    }
}

std::uint8_t TAtmega128fModel::GetLockByte() const {
    const TAtmega128fControls& c = controls_;
    const std::optional<TLockMode> mode =
        c.LB.Index >= 0 ? std::optional<TLockMode>(static_cast<TLockMode>(c.LB.Index)) : std::nullopt;
    return FamilyLockByte(lockTemplate_, mode,
                          {{c.BootBlockB0.Visible ? &c.BootBlockB0 : nullptr, BootLockApplication},
                           {c.BootBlockB1.Visible ? &c.BootBlockB1 : nullptr, BootLockLoader}});
}

void TAtmega128fModel::SetBootSizeTexts(const std::string& text) { ReplaceItems(controls_.BootSize, text); }

void TAtmega128fModel::SetClockSourceTexts(const std::string& text) {
    TAtmega128fControls& c = controls_;
    ReplaceItems(c.ClockSource, text);
    c.ClockSource.Visible = !tpiKind_;
    c.CKSEL.Visible = !tpiKind_;
    c.ClockGroupTitle = tpiKind_ ? "" : "Clock Sources";
    c.ClockSourceLabel = tpiKind_ ? "" : "Device Clock Select:";
    c.CkselLabel = tpiKind_ ? "" : "CKSEL:";
}

void TAtmega128fModel::SetBodLevelTexts(const std::string& text) { ReplaceItems(controls_.BODdetlevel, text); }

void TAtmega128fModel::SetUlpFrequencyTexts(const std::string& text) { ReplaceItems(controls_.ULPFrequency, text); }

void TAtmega128fModel::GeneralOptionsClick(int item, bool checked) {
    auto& items = controls_.GeneralOptions.Items;
    if (item < 0 || item >= static_cast<int>(items.size())) return;
    TFamilyCheckItem& option = items[static_cast<std::size_t>(item)];
    option.Checked = checked;
    if (checked && option.Text.find("DWEN") != std::string::npos && prompts_ != nullptr)
        prompts_->ShowWarning(DwenWarning);
}

std::string TAtmega128fModel::ClockSourceBits(int item) {
    TAtmega128fControls& c = controls_;
    SelectItem(c.ClockSource, item);
    const std::uint8_t low = BinStrToByte(GetLowFuse());
    if (c.ClockSource.Index < 0) return ByteToBinStr(low);
    const unsigned code = ClockLineCode(c.ClockSource.Items[static_cast<std::size_t>(item)]);
    return ByteToBinStr(WithClockCode(low, c.CKSEL.Items.size(), code));
}

}  // namespace telvari
