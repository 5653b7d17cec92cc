#include "fuses/FuseByteBits.h"

#include <algorithm>

#include "fuses/FuseBitString.h"

namespace telvari {

TFuseByteBits::TFuseByteBits(std::string_view excludedLetters) : excluded_(excludedLetters) {}

void TFuseByteBits::Set(std::string_view fuseTemplate, std::string_view bits) {
    template_ = fuseTemplate;
    letters_.clear();
    for (char c : template_) {
        if (!IsFuseLetter(c) || excluded_.find(c) != std::string::npos) continue;
        const bool seen = std::any_of(letters_.begin(), letters_.end(), [c](const TFuseLetter& l) { return l.Letter == c; });
        if (!seen) letters_.push_back({c, AlwaysProgrammed(c)});
    }
    Decode(template_, bits);
}

void TFuseByteBits::DecodeThrough(std::string_view fuseTemplate, std::string_view bits) { Decode(fuseTemplate, bits); }

void TFuseByteBits::Decode(std::string_view fuseTemplate, std::string_view bits) {
    const bool malformed = !Decodable(fuseTemplate, bits);
    for (TFuseLetter& letter : letters_) {
        if (AlwaysProgrammed(letter.Letter)) continue;
        if (malformed) {
            letter.Programmed = false;
        } else if (LetterPosition(fuseTemplate, letter.Letter)) {
            letter.Programmed = BitOfLetter(fuseTemplate, bits, letter.Letter) == '0';
        }
    }
}

std::string TFuseByteBits::Encode() const {
    std::string bits = template_;
    for (const TFuseLetter& letter : letters_) PutLetter(bits, template_, letter.Letter, letter.Programmed ? '0' : '1');
    return bits;
}

void TFuseByteBits::SetProgrammed(char letter, bool programmed) {
    if (AlwaysProgrammed(letter)) return;
    for (TFuseLetter& l : letters_)
        if (l.Letter == letter) l.Programmed = programmed;
}

}  // namespace telvari
