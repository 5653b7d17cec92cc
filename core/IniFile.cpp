#include "core/IniFile.h"

#include <algorithm>

#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "core/TextFile.h"

namespace telvari {

namespace {

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool HoldsLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool HasOuterBlank(std::string_view s) { return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back())); }

bool InQuotes(std::string_view s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

// The reader drops blanks around a value and one pair of quotes around all of
// it, so a value that would lose either is written in quotes.
std::string ValueText(const std::string& value) {
    const bool needsQuotes = HasOuterBlank(value) || InQuotes(value);
    return needsQuotes ? '"' + value + '"' : value;
}

std::string_view ValueOf(std::string_view text) {
    if (InQuotes(text)) return text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpCase(x) == UpCase(y); });
}

std::vector<std::string> TIniFile::Lines(std::string_view text) {
    // Editors on Windows often save UTF-8 with a byte-order mark; left in, it would
    // hide the first section header.
    return SplitLines(WithoutByteOrderMark(text));
}

std::string UpperAscii(std::string_view s) {
    std::string upper(s);
    for (char& c : upper) c = UpCase(c);
    return upper;
}

TIniFile TIniFile::Parse(std::string_view text) {
    TIniFile ini;
    Section* current = nullptr;
    TNameIndex* currentNames = nullptr;
    for (const std::string& raw : Lines(text)) {
        const std::string_view line = TrimBlanks(raw);
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            const std::size_t place = ini.SectionPlace(TrimBlanks(line.substr(1, close - 1)));
            current = &ini.sections_[place];
            currentNames = &ini.pairIndex_[place];
            continue;
        }
        if (!current) {
            ini.preamble_.push_back(raw);
            continue;
        }
        if (line.empty() || line.front() == ';') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view name = TrimBlanks(line.substr(0, eq));
        if (name.empty() || !currentNames->emplace(UpperAscii(name), current->Pairs.size()).second) continue;
        current->Pairs.push_back(Pair{std::string(name), std::string(ValueOf(TrimBlanks(line.substr(eq + 1))))});
    }
    return ini;
}

TIniFile TIniFile::ReadFrom(const std::string& path) {
    try {
        return Parse(ReadFileContents(path));
    } catch (const EISPException&) {
        // A settings file that is missing or cannot be read leaves every value at
        // its default; it must never stop the program from starting.
        return TIniFile{};
    }
}

std::size_t TIniFile::SectionPlace(std::string_view name) {
    const auto [it, added] = sectionIndex_.emplace(UpperAscii(name), sections_.size());
    if (added) {
        sections_.push_back(Section{std::string(name), {}});
        pairIndex_.emplace_back();
    }
    return it->second;
}

const std::string* TIniFile::Find(std::string_view section, std::string_view name) const {
    const auto s = sectionIndex_.find(UpperAscii(section));
    if (s == sectionIndex_.end()) return nullptr;
    const TNameIndex& names = pairIndex_[s->second];
    const auto p = names.find(UpperAscii(name));
    return p == names.end() ? nullptr : &sections_[s->second].Pairs[p->second].Value;
}

void TIniFile::WriteString(std::string_view section, std::string_view name, std::string_view value) {
    const std::size_t place = SectionPlace(section);
    std::vector<Pair>& pairs = sections_[place].Pairs;
    const auto [it, added] = pairIndex_[place].emplace(UpperAscii(name), pairs.size());
    if (added) {
        pairs.push_back(Pair{std::string(name), std::string(value)});
    } else {
        pairs[it->second].Value = value;
    }
}

void TIniFile::EraseSections() {
    sections_.clear();
    sectionIndex_.clear();
    pairIndex_.clear();
}

std::string TIniFile::Text() const {
    std::string text;
    for (const std::string& line : preamble_) text += line + "\r\n";
    for (const Section& s : sections_) {
        text += "[" + s.Name + "]\r\n";
        for (const Pair& p : s.Pairs) text += p.Name + "=" + ValueText(p.Value) + "\r\n";
    }
    return text;
}

void TIniFile::WriteTo(const std::string& path) const {
    const auto refuse = [&](const std::string& name) {
        throw EISPException("Cannot write \"" + name + "\" to file \"" + path + "\"", "", "");
    };
    for (const Section& s : sections_) {
        if (HoldsLineBreak(s.Name) || s.Name.find(']') != std::string::npos || HasOuterBlank(s.Name)) refuse(s.Name);
        for (const Pair& p : s.Pairs) {
            // The reader takes a line that begins with ';' for a comment and one
            // that begins with '[' for a section header.
            if (p.Name.empty() || p.Name.front() == ';' || p.Name.front() == '[' || HasOuterBlank(p.Name) ||
                HoldsLineBreak(p.Name) || HoldsLineBreak(p.Value) || p.Name.find('=') != std::string::npos) {
                refuse(s.Name + "\\" + p.Name);
            }
        }
    }
    WriteFileAtomically(path, Text());
}

}  // namespace telvari
