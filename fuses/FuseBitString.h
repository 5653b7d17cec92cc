#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvari {

// A classic fuse or lock byte travels as eight '0'/'1' characters, bit 7 first,
// beside a template of the same length whose letters name the bits; a programmed
// bit is '0'. Every character of a template other than '0' and '1' names a bit.

inline constexpr std::size_t FuseBitCount = 8;

bool IsFuseBitString(std::string_view bits);
bool IsFuseLetter(char c);
// Position of the first occurrence of the letter, or none.
std::optional<std::size_t> LetterPosition(std::string_view fuseTemplate, char letter);

// Whether bits can be read through the template: both are eight characters and
// the bit string holds only '0' and '1'.
bool Decodable(std::string_view fuseTemplate, std::string_view bits);

// The bit a letter names in a bit string: '0' or '1'. A letter the template does
// not hold reads as '0'. A bit string that is not eight '0'/'1' characters, or a
// template of another length, gives none: the editors show such a bit as not set
// instead of reading outside the text.
std::optional<char> BitOfLetter(std::string_view fuseTemplate, std::string_view bits, char letter);

// Sets every occurrence of the letter in an encoding that started as a copy of the template.
void PutLetter(std::string& encoding, std::string_view fuseTemplate, char letter, char bit);

// The bits of the template's fixed '1' digits: a '1' at position i sets bit 7 - i.
std::uint8_t FixedOnesMask(std::string_view fuseTemplate);

}  // namespace telvari
