#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telvari {

// One letter of a classic fuse or lock byte as an editor shows it.
struct TFuseLetter {
    char Letter;
    bool Programmed;
};

// A classic fuse or lock byte held as its template and the state of every letter
// the editor handles, one entry per distinct letter in template order. A bit that
// cannot be decoded shows as not set (not programmed).
class TFuseByteBits {
public:
    // Letters that another control of the editor handles are left out.
    explicit TFuseByteBits(std::string_view excludedLetters = {});

    // Stores the template and shows the bits.
    void Set(std::string_view fuseTemplate, std::string_view bits);
    // Shows bits read through another layout; the stored template and the letters
    // shown stay, and letters that layout does not hold keep their state.
    void DecodeThrough(std::string_view fuseTemplate, std::string_view bits);
    // A copy of the stored template with every handled letter replaced by its bit.
    std::string Encode() const;

    const std::string& Template() const { return template_; }
    const std::vector<TFuseLetter>& Letters() const { return letters_; }
    void SetProgrammed(char letter, bool programmed);

    // SPIEN stays programmed: serial programming is what this program reaches the
    // device through, so no encoding may switch it off.
    static bool AlwaysProgrammed(char letter) { return letter == 'K'; }

private:
    void Decode(std::string_view fuseTemplate, std::string_view bits);

    std::string excluded_;
    std::string template_;
    std::vector<TFuseLetter> letters_;
};

}  // namespace telvari
