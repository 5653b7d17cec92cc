#include "fuses/FuseBitString.h"

#include <algorithm>

namespace telvari {

bool IsFuseBitString(std::string_view bits) {
    return bits.size() == FuseBitCount && std::all_of(bits.begin(), bits.end(), [](char c) { return c == '0' || c == '1'; });
}

bool IsFuseLetter(char c) { return c != '0' && c != '1'; }

std::optional<std::size_t> LetterPosition(std::string_view fuseTemplate, char letter) {
    const std::size_t pos = fuseTemplate.find(letter);
    if (pos == std::string_view::npos) return std::nullopt;
    return pos;
}

bool Decodable(std::string_view fuseTemplate, std::string_view bits) {
    return fuseTemplate.size() == FuseBitCount && IsFuseBitString(bits);
}

std::optional<char> BitOfLetter(std::string_view fuseTemplate, std::string_view bits, char letter) {
    if (!Decodable(fuseTemplate, bits)) return std::nullopt;
    const std::optional<std::size_t> pos = LetterPosition(fuseTemplate, letter);
    return pos ? bits[*pos] : '0';
}

void PutLetter(std::string& encoding, std::string_view fuseTemplate, char letter, char bit) {
    for (std::size_t i = 0; i < fuseTemplate.size() && i < encoding.size(); ++i)
        if (fuseTemplate[i] == letter) encoding[i] = bit;
}

std::uint8_t FixedOnesMask(std::string_view fuseTemplate) {
    std::uint8_t mask = 0;
    for (std::size_t i = 0; i < fuseTemplate.size() && i < FuseBitCount; ++i)
        if (fuseTemplate[i] == '1') mask |= static_cast<std::uint8_t>(0x80u >> i);
    return mask;
}

}  // namespace telvari
