#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telvari {

// Binary text to hexadecimal text, one digit per group of four bits (leading zero
// groups kept); empty for any character other than '0' and '1'.
std::string BinStrToHexStr(std::string_view bin);
// Exactly eight '0'/'1' characters, bit 7 first.
std::string ByteToBinStr(std::uint8_t value);
// Shifts in one bit per character ('1' is 1, anything else 0), kept to 8 bits.
std::uint8_t BinStrToByte(std::string_view text);
// Puts ch in front of s until it is at least len long.
std::string PadLeft(std::string_view s, char ch, int len);
// '0'-'9' and 'A'-'F'; anything else, lower case included, gives 0.
std::uint8_t HexCharToNibble(char c);
// The first four characters (upper-cased) as a big-endian number; missing ones count as 0.
std::uint16_t Hex4ToWord(std::string_view text);
// Padded to eight digits on the left; only the first eight characters count.
std::uint32_t HexStrToLongWord(std::string_view text);
// The byte spelled by the first two characters, or 0 when either is not a hex digit.
std::uint8_t HexPairToByte(std::string_view text);
// No check: correct for '0'-'9' and 'A'-'F' only.
std::uint8_t HexCharsToByte(char high, char low);

// Bit numbers of 8 and above select no bit.
std::uint8_t SetBit(std::uint8_t value, unsigned bit);
std::uint8_t ClearBit(std::uint8_t value, unsigned bit);
bool BitIsSet(unsigned bit, std::uint8_t value);

// The address as eight upper-case hexadecimal digits.
std::string HexAddress(std::uint32_t address);

// Whether items separated by ", ", as the device tables write device names, hold the item.
bool ListHolds(std::string_view items, std::string_view item);

}  // namespace telvari
