/*
 * Decodes the RCEN and FSTRT bits of a low fuse byte into two-item groups and encodes them back.
 * SetLowFuse stores the template that GetLowFuse later fills in, so it has to run first.
 */
#include "fuses/F8535tiny22Model.h"

#include "fuses/FamilyFuseBits.h"
#include "fuses/FuseBitString.h"

namespace telvari {

void TF8535tiny22Model::SetLowFuse(const std::string& t, const std::string& bits) {
    lowTemplate_ = t;
    TF8535tiny22Controls& c = controls_;
    auto choice = [&](TFamilyChoice& group, char letter) {
        // A group whose letter is missing is disabled and keeps its old selection, which cannot
        // reach the encoded text because the template lacks the letter.
        group.Enabled = Holds(t, letter);
        if (group.Enabled) SelectByBit(group, BitOfLetter(t, bits, letter));
    };
    choice(c.RCEN, 'L');
    choice(c.FSTRT, 'M');
    c.SPIEN.Enabled = Holds(t, 'K');
}

std::string TF8535tiny22Model::GetLowFuse() const {
    const TF8535tiny22Controls& c = controls_;
    return EncodeLetters(lowTemplate_, [&c](char letter) -> std::optional<char> {
        switch (letter) {
            case 'L': return BitOfSecondItem(c.RCEN);
            case 'M': return BitOfSecondItem(c.FSTRT);
            // The box reads "Serial Programming Enabled": checked is programmed.
            case 'K': return ProgrammedIf(c.SPIEN.Checked);
            default: return std::nullopt;
        }
    });
}

}  // namespace telvari
