/*
 * Decodes the low-byte controls shared by several editors and encodes them back letter by letter.
 * The CKSEL boxes hold the clock code for encoding, while the clock list only shows it:
 * EncodeClockBod never reads the list. A clock choice therefore returns new low bits, and the
 * boxes follow once those bits are decoded.
 */
#include "fuses/ClockBodControls.h"

#include <array>

#include "core/TextHelpers.h"
#include "fuses/FamilyFuseBits.h"
#include "fuses/FuseBitString.h"

namespace telvari {

namespace {

struct TCkselLetter {
    char Letter;
    const char* Text;
    unsigned Weight;
};

constexpr std::array<TCkselLetter, 4> CkselLetters = {
    {{'A', "CKSEL0", 1}, {'B', "CKSEL1", 2}, {'C', "CKSEL2", 4}, {'F', "CKSEL3", 8}}};

}  // namespace

void DecodeClockBod(TClockBodControls& c, const std::string& t, const std::string& bits) {
    auto bit = [&](char letter) { return BitOfLetter(t, bits, letter); };
    c.CKSEL.Items.clear();
    unsigned cksel = 0;
    for (const TCkselLetter& letter : CkselLetters) {
        const std::optional<char> b = bit(letter.Letter);
        if (Holds(t, letter.Letter)) c.CKSEL.Items.push_back({letter.Letter, letter.Text, b == '0'});
        // Weights add up for bits that read '1', so CKSEL3 to CKSEL0 of 0010 give 2 and leave only
        // the CKSEL1 box unchecked.
        if (b == '1') cksel += letter.Weight;
    }
    const bool boden = Holds(t, 'H');
    c.BrownOut.Enabled = boden;
    c.BodLevel.Enabled = boden;
    if (boden) {
        SelectByBit(c.BrownOut, bit('H'));
        SelectByBit(c.BodLevel, bit('I'));
    }
    c.SPIEN.Visible = Holds(t, 'K');
    c.SPIEN.Enabled = false;
    c.SPIEN.Checked = c.SPIEN.Visible;
    // Unreadable bits leave the sum at 0, which would wrongly select the first clock line without
    // this test.
    SelectItem(c.ClockSource, Decodable(t, bits) ? static_cast<int>(cksel) : -1);
}

std::optional<char> EncodeClockBod(const TClockBodControls& c, char letter) {
    if (const TFamilyCheckItem* item = FindItem(c.CKSEL, letter)) return item->Checked ? '0' : '1';
    switch (letter) {
        case 'H': return BitOfSecondItem(c.BrownOut);
        case 'I': return BitOfSecondItem(c.BodLevel);
        case 'K': return '0';
        default: return std::nullopt;
    }
}

std::string ClockChoiceBits(TClockBodControls& c, int item, const std::string& lowBits) {
    SelectItem(c.ClockSource, item);
    const std::uint8_t low = BinStrToByte(lowBits);
    // SelectItem turns an index outside the list into -1, so a negative item never reaches the
    // unsigned cast below.
    if (c.ClockSource.Index < 0) return ByteToBinStr(low);
    return ByteToBinStr(WithClockCode(low, c.CKSEL.Items.size(), static_cast<unsigned>(item)));
}

}  // namespace telvari
