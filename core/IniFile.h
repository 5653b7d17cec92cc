#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace telvari {

// An INI file with the rules of the Windows profile functions, so that files
// written there read back unchanged here and ours read there: section and key
// names compare without regard to ASCII case, the first of two equal names
// counts, values are kept as written (backslashes are plain characters, no
// escapes), lines end in CRLF when written and in CRLF, LF or CR when read, and
// a UTF-8 byte-order mark before the first line is passed over (and not written).
// Blanks around names and values are not part of them; a value that stands
// wholly in double quotes is read without them, and a value with a blank at
// either end, or one that stands in quotes itself, is written in quotes.
class TIniFile {
public:
    struct Pair {
        std::string Name;
        std::string Value;
    };
    struct Section {
        std::string Name;
        std::vector<Pair> Pairs;
    };

    // Reads what it can: lines that are neither a section header nor name=value
    // are passed over.
    static TIniFile Parse(std::string_view text);
    // A missing or unreadable file gives an empty one.
    static TIniFile ReadFrom(const std::string& path);
    // The lines of a file's text as Parse reads them.
    static std::vector<std::string> Lines(std::string_view text);

    const std::vector<Section>& Sections() const { return sections_; }
    // The value of a key, or nullptr when the file has none.
    const std::string* Find(std::string_view section, std::string_view name) const;
    // Replaces the value of an existing key (its name keeps the case it has)
    // or appends the key, and its section when needed.
    void WriteString(std::string_view section, std::string_view name, std::string_view value);
    // Removes every section; the lines before the first section stay.
    void EraseSections();

    std::string Text() const;
    // Replaces the file in one rename. A name or value that would not read back as
    // it stands raises EISPException naming the path, before anything is written:
    // a line break anywhere, '=' in a key, ']' in a section name, a blank at either
    // end of a name, an empty key, or a key that begins with ';' or '['.
    void WriteTo(const std::string& path) const;

private:
    using TNameIndex = std::unordered_map<std::string, std::size_t>;

    // The place of the section of that name, added at the end when the file has none.
    std::size_t SectionPlace(std::string_view name);

    // Lines before the first section: outside every section, so neither read
    // nor changed, but kept.
    std::vector<std::string> preamble_;
    std::vector<Section> sections_;
    // Upper-cased names to their places in sections_ and in each section's Pairs,
    // kept in step with them so that reading and writing a large file take linear time.
    TNameIndex sectionIndex_;
    std::vector<TNameIndex> pairIndex_;
};

// ASCII-only case-insensitive comparison, as the profile functions compare names.
bool SameTextAscii(std::string_view a, std::string_view b);
// The text with its ASCII letters upper-cased: equal for two texts that SameTextAscii finds the same.
std::string UpperAscii(std::string_view s);

}  // namespace telvari
