/*
 * Helpers with which the family editors move between template letters and control states. Decoding
 * reads one optional bit and selects an item or checks a box, with a missing bit giving no
 * selection or no check. Encoding walks the template and asks the editor for the bit of each
 * letter. The paired functions must stay inverse to each other, or a byte would change by being
 * read and written back.
 */
#include "fuses/FamilyFuseBits.h"

#include "fuses/FuseBitString.h"

namespace telvari {

bool Holds(std::string_view fuseTemplate, char letter) { return LetterPosition(fuseTemplate, letter).has_value(); }

std::vector<std::string> ChoiceLines(std::string_view text) {
    std::vector<std::string> lines;
    // Empty lines in the middle are kept as items so that later indexes do not shift, but a final
    // line break adds none: "a\r\nb\r\n" gives two lines.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

void ReplaceItems(TFamilyChoice& choice, std::string_view text) {
    if (text.empty()) return;
    choice.Items = ChoiceLines(text);
    choice.Index = -1;
}

unsigned ClockLineCode(std::string_view line) {
    // Other characters are skipped without shifting the code: "0110" gives 6, and "1-01" gives 5.
    unsigned code = 0;
    for (char c : line.substr(0, 4))
        if (c == '0' || c == '1') code = code * 2 + static_cast<unsigned>(c - '0');
    return code;
}

void SelectItem(TFamilyChoice& choice, int index) {
    choice.Index = index >= 0 && index < static_cast<int>(choice.Items.size()) ? index : -1;
}

void SelectByBit(TFamilyChoice& choice, std::optional<char> bit) {
    SelectItem(choice, bit ? (*bit == '1' ? 0 : 1) : -1);
}

char BitOfSecondItem(const TFamilyChoice& choice) { return ProgrammedIf(choice.Index == 1); }

char ProgrammedIf(bool programmed) { return programmed ? '0' : '1'; }

TFamilyCheckItem* FindItem(TFamilyCheckList& list, char letter) {
    for (TFamilyCheckItem& item : list.Items)
        if (item.Letter == letter) return &item;
    return nullptr;
}

const TFamilyCheckItem* FindItem(const TFamilyCheckList& list, char letter) {
    return FindItem(const_cast<TFamilyCheckList&>(list), letter);
}

void DecodeOption(TFamilyCheckList& list, char letter, std::string_view text, std::optional<char> bit) {
    TFamilyCheckItem* item = FindItem(list, letter);
    if (item == nullptr) item = &list.Items.emplace_back(TFamilyCheckItem{letter, std::string(text)});
    item->Checked = bit == '0';
}

std::string EncodeLetters(std::string_view fuseTemplate, const TLetterEncoder& encode) {
    std::string bits(fuseTemplate);
    for (char& c : bits)
        if (IsFuseLetter(c)) c = encode(c).value_or('1');
    return bits;
}

int BootSizeItem(std::optional<char> p, std::optional<char> o) {
    if (!p || !o) return -1;
    // P at '1' and O at '0' give 3 - 2, item 1; BootSizeBit turns item 1 back into the same pair.
    return 3 - ((*p == '1' ? 2 : 0) + (*o == '1' ? 1 : 0));
}

char BootSizeBit(const TFamilyChoice& bootSize, char letter) {
    const int item = bootSize.Index < 0 ? 0 : bootSize.Index;
    return ProgrammedIf(letter == 'P' ? item >= 2 : item == 1 || item == 3);
}

std::uint8_t WithClockCode(std::uint8_t low, std::size_t ckselBits, unsigned code) {
    // The width is capped before the shift, which would be undefined for a count as wide as the
    // type. Three bits give the mask 0x07, so code 9 on a low byte of 0xFF keeps only its lowest
    // bit and yields 0xF9.
    const auto field = static_cast<std::uint8_t>(ckselBits >= FuseBitCount ? 0xFF : (1u << ckselBits) - 1);
    return static_cast<std::uint8_t>((low & ~field) | (code & field));
}

}  // namespace telvari
