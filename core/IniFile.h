#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/AtomicFile.h"

namespace telvari {

// An INI file with the rules of the Windows profile functions, so that files
// written there read back unchanged here and ours read there: section and key
// names compare without regard to ASCII case, the first of two equal names
// counts, values are kept as written (backslashes are plain characters, no
// escapes), lines end in CRLF when written and in CRLF, LF or CR when read, and
// the UTF-8 byte-order marks before the first line are passed over (and not written).
// Blanks around names and values are not part of them; a value that stands
// wholly in double quotes is read without them, and a value with a blank at
// either end, or one that stands in quotes itself, is written in quotes. The
// text before the first section is no part of any section and is written back
// as it stood.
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

    // Settings and project files hold a few kilobytes; one far larger is some
    // other file, and reading it would hold the window and fill the memory.
    static constexpr std::uint64_t SizeLimit = 1024 * 1024;

    // Reads what it can: lines that are neither a section header nor name=value
    // are passed over.
    static TIniFile Parse(std::string_view text);
    // A missing or unreadable file gives an empty one; a file larger than
    // SizeLimit raises EFileTooLarge naming it, unread.
    static TIniFile ReadFrom(const std::string& path);
    // The file at path with its sections left out: what a save over it keeps.
    // Reads and raises as ReadFrom does.
    static TIniFile LinesOutsideSections(const std::string& path);

    const std::vector<Section>& Sections() const { return sections_; }
    // The value of a key, or nullptr when the file has none.
    const std::string* Find(std::string_view section, std::string_view name) const;
    // Replaces the value of an existing key (its name keeps the case it has)
    // or appends the key, and its section when needed.
    void WriteString(std::string_view section, std::string_view name, std::string_view value);
    // The number, counting from 1, of the first line that Parse passed over as
    // neither a section header, name=value, a comment nor blank; 0 when none was.
    std::size_t FirstUnreadLine() const { return firstUnreadLine_; }

    std::string Text() const;
    // Replaces the file in one rename. A name or value that would not read back as
    // it stands raises EISPException naming the path, before anything is written:
    // a line break anywhere, '=' in a key, ']' in a section name, a blank at either
    // end of a name, an empty key, or a key that begins with ';' or '['.
    void WriteTo(const std::string& path) const;
    // Sets one key of the file at path, whose contents as read are `text`, and
    // keeps every other byte as it stood: the value of the line the reader takes
    // for the key is replaced in place; a key the file lacks is added after the
    // last pair of its section's first block, a section it lacks at the end, both
    // with the line break the file uses (CRLF in a file without one). Replaces the
    // file in one rename; refuses as WriteTo does.
    static void WriteValueInPlace(const std::string& path, std::string_view text, std::string_view section,
                                  std::string_view name, std::string_view value);
    // Takes out what WriteTo would refuse and gives its names, "section" for a
    // whole section and "section\key" for one key, so that the rest can be written.
    std::vector<std::string> DropUnwritable();

private:
    // Folded hashes of names to places, compared again by name on a match, so
    // that no upper-cased copy of every name is kept.
    using THashIndex = std::unordered_multimap<std::size_t, std::size_t>;

    static TIniFile Parse(std::string_view text, bool sections);
    // The place of the section of that name, or sections_.size() when the file has none.
    std::size_t SectionOf(std::string_view name) const;
    // The place of the section of that name, added at the end when the file has none.
    std::size_t SectionPlace(std::string_view name);
    // The place in its section of the key, or Pairs.size() when it has none.
    std::size_t PairPlace(std::size_t section, std::string_view name) const;
    void AddPair(std::size_t section, std::string_view name, std::string_view value);
    void RebuildIndex();
    void Write(const TContentSink& sink) const;

    // The text before the first section header, as the file had it: outside
    // every section, so neither read nor changed, but kept.
    std::string preamble_;
    std::vector<Section> sections_;
    THashIndex sectionIndex_;
    // Keyed by the section's place and the key's folded name; the value is the
    // key's place in that section.
    THashIndex pairIndex_;
    std::size_t firstUnreadLine_ = 0;
};

// ASCII-only case-insensitive comparison, as the profile functions compare names.
bool SameTextAscii(std::string_view a, std::string_view b);
// A hash of the text that is equal for two texts that SameTextAscii finds the
// same; `seed` starts it, so that several texts can be hashed as one.
std::size_t FoldedHash(std::string_view s, std::size_t seed = 14695981039346656037ULL);

}  // namespace telvari
