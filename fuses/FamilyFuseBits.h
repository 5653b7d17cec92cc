#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/FamilyControls.h"

namespace telvari {

// Whether the template names the letter.
bool Holds(std::string_view fuseTemplate, char letter);

// One choice per line of a device's help text (lines end in CR LF).
std::vector<std::string> ChoiceLines(std::string_view text);
// A non-empty help text replaces the items, which leaves nothing selected; an
// empty one keeps them.
void ReplaceItems(TFamilyChoice& choice, std::string_view text);

// The code a clock-source line starts with: its '0' and '1' characters among the
// first four, read as a binary number.
unsigned ClockLineCode(std::string_view line);

// Selects an item, or none when the index lies outside the items.
void SelectItem(TFamilyChoice& choice, int index);

// A two-item group decoded from one bit: '1' selects item 0, '0' item 1; a bit
// that cannot be read leaves nothing selected.
void SelectByBit(TFamilyChoice& choice, std::optional<char> bit);
// The bit a two-item group encodes: '0' for item 1, '1' otherwise.
char BitOfSecondItem(const TFamilyChoice& choice);
char ProgrammedIf(bool programmed);

// The check item of a letter, or none.
TFamilyCheckItem* FindItem(TFamilyCheckList& list, char letter);
const TFamilyCheckItem* FindItem(const TFamilyCheckList& list, char letter);
// Appends the letter's item when missing and checks it when the bit is '0'.
void DecodeOption(TFamilyCheckList& list, char letter, std::string_view text, std::optional<char> bit);

// Copies the template and replaces every letter by the bit the editor gives it;
// a letter the editor does not handle is written unprogrammed, so that it is
// not counted as a programmed bit when the text becomes a byte.
using TLetterEncoder = std::function<std::optional<char>(char letter)>;
std::string EncodeLetters(std::string_view fuseTemplate, const TLetterEncoder& encode);

// The boot-size item of the pair (BOOTSZ1 at P, BOOTSZ0 at O): 11 item 0, 10
// item 1, 01 item 2, 00 item 3; none when a bit cannot be read.
int BootSizeItem(std::optional<char> p, std::optional<char> o);
// The bit of P or O for the selected item; no selection counts as item 0.
char BootSizeBit(const TFamilyChoice& bootSize, char letter);

// The new low byte after a clock-source choice: the CKSEL field is the lowest
// cksel bits of the byte.
std::uint8_t WithClockCode(std::uint8_t low, std::size_t ckselBits, unsigned code);

}  // namespace telvari
