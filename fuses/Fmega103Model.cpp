/*
 * Decodes EESAVE and the start-up time of a low fuse byte and encodes them through the template
 * stored by SetLowFuse. The index of the start-up list is the two-bit value itself, so its four
 * items must keep their order.
 */
#include "fuses/Fmega103Model.h"

#include "fuses/FamilyFuseBits.h"
#include "fuses/FuseBitString.h"

namespace telvari {

void TFmega103Model::SetLowFuse(const std::string& t, const std::string& bits) {
    lowTemplate_ = t;
    TFmega103Controls& c = controls_;
    c.EESAVE.Enabled = Holds(t, 'Q');
    if (c.EESAVE.Enabled) SelectByBit(c.EESAVE, BitOfLetter(t, bits, 'Q'));
    c.Startup.Enabled = Holds(t, 'R');
    if (!c.Startup.Enabled) return;
    const std::optional<char> r = BitOfLetter(t, bits, 'R');
    const std::optional<char> s = BitOfLetter(t, bits, 'S');
    // S is the upper bit and R the lower: S '1' with R '0' selects item 2, "4K WDT CYCLES (SUT
    // 10)".
    SelectItem(c.Startup, r && s ? (*s == '1' ? 2 : 0) + (*r == '1' ? 1 : 0) : -1);
}

std::string TFmega103Model::GetLowFuse() const {
    const TFmega103Controls& c = controls_;
    // No start-up selection has both bits unprogrammed.
    const int startup = c.Startup.Index < 0 ? 3 : c.Startup.Index;
    return EncodeLetters(lowTemplate_, [&c, startup](char letter) -> std::optional<char> {
        switch (letter) {
            case 'Q': return ProgrammedIf(c.EESAVE.Index != 0);
            case 'R': return (startup & 1) != 0 ? '1' : '0';
            case 'S': return (startup & 2) != 0 ? '1' : '0';
            default: return std::nullopt;
        }
    });
}

}  // namespace telvari
