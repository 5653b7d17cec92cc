#include "core/IniFile.h"

#include <algorithm>
#include <optional>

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
void AppendValue(std::string& out, const std::string& value) {
    const bool needsQuotes = HasOuterBlank(value) || InQuotes(value);
    if (needsQuotes) out += '"';
    out += value;
    if (needsQuotes) out += '"';
}

std::string_view ValueOf(std::string_view text) {
    if (InQuotes(text)) return text.substr(1, text.size() - 2);
    return text;
}

bool SectionNameUnwritable(std::string_view name) {
    return HoldsLineBreak(name) || name.find(']') != std::string_view::npos || HasOuterBlank(name);
}

// The reader takes a line that begins with ';' for a comment and one that begins
// with '[' for a section header.
bool PairUnwritable(const TIniFile::Pair& p) {
    return p.Name.empty() || p.Name.front() == ';' || p.Name.front() == '[' || HasOuterBlank(p.Name) ||
           HoldsLineBreak(p.Name) || HoldsLineBreak(p.Value) || p.Name.find('=') != std::string::npos;
}

std::size_t PairKey(std::size_t section, std::string_view name) { return FoldedHash(name, section * 1099511628211ULL); }

constexpr unsigned PlaceBits = 32;

// What the reader makes of one line.
struct TLine {
    enum TKind { Ignored, Header, Pair, Unread } Kind = Ignored;
    // A header's section name or a pair's key.
    std::string_view Name;
    // A pair's value as it stands in the line, quotes included.
    std::string_view Value;
};

// Blank lines and comments are ignored; a '[' without its ']', and a line with no
// name before an '=', are read as nothing.
TLine ReadLine(std::string_view raw) {
    const std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == ';') return {};
    if (line.front() == '[') {
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos) return {TLine::Unread, {}, {}};
        return {TLine::Header, TrimBlanks(line.substr(1, close - 1)), {}};
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return {TLine::Unread, {}, {}};
    return {TLine::Pair, TrimBlanks(line.substr(0, eq)), TrimBlanks(line.substr(eq + 1))};
}

// Editors on Windows often save UTF-8 with a byte-order mark, and a file passed
// through two of them has two; one left in would hide the first section header,
// which a save would then keep as text before the sections, ahead of the new one.
std::string_view WithoutByteOrderMarks(std::string_view text) {
    while (WithoutByteOrderMark(text).size() != text.size()) text = WithoutByteOrderMark(text);
    return text;
}

// The line break the text uses first; the writer's CRLF for a text without one.
std::string_view LineBreakOf(std::string_view text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return "\r\n";
    if (text[at] == '\n') return "\n";
    return text.substr(at + 1, 1) == "\n" ? "\r\n" : "\r";
}

bool EndsInLineBreak(std::string_view text) { return !text.empty() && (text.back() == '\n' || text.back() == '\r'); }

// Where the line that `line` views ends in text, past its line break.
std::size_t PastLine(std::string_view text, std::string_view line) {
    const std::size_t end = static_cast<std::size_t>(line.data() - text.data()) + line.size();
    if (end == text.size()) return end;
    return end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
}

[[noreturn]] void RefuseName(const std::string& path, const std::string& name) {
    throw EISPException("Cannot write \"" + name + "\" to file \"" + path + "\"", "", "");
}

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpCase(x) == UpCase(y); });
}

std::size_t FoldedHash(std::string_view s, std::size_t seed) {
    // FNV-1a over the upper-cased bytes.
    std::size_t hash = seed;
    for (const char c : s) hash = (hash ^ static_cast<unsigned char>(UpCase(c))) * 1099511628211ULL;
    return hash;
}

TIniFile TIniFile::Parse(std::string_view text) { return Parse(text, true); }

TIniFile TIniFile::Parse(std::string_view text, bool sections) {
    TIniFile ini;
    text = WithoutByteOrderMarks(text);
    bool inSection = false;
    std::size_t current = 0;
    std::size_t number = 0;
    // The lines are looked at where they stand in the text; only names and values
    // are copied, so a file of empty or stray lines costs nothing per line.
    ForEachLine(text, [&](std::string_view raw) {
        ++number;
        if (!sections && inSection) return;
        const TLine line = ReadLine(raw);
        switch (line.Kind) {
            case TLine::Ignored: return;
            case TLine::Unread:
                if (ini.firstUnreadLine_ == 0) ini.firstUnreadLine_ = number;
                return;
            case TLine::Header:
                if (!inSection) ini.preamble_ = text.substr(0, static_cast<std::size_t>(raw.data() - text.data()));
                inSection = true;
                if (sections) current = ini.SectionPlace(line.Name);
                return;
            case TLine::Pair:
                if (inSection) ini.AddPair(current, line.Name, ValueOf(line.Value));
                return;
        }
    });
    if (!inSection) ini.preamble_ = text;
    return ini;
}

namespace {

std::optional<std::string> ReadIni(const std::string& path) {
    try {
        return ReadRegularFile(path, TIniFile::SizeLimit);
    } catch (const EFileTooLarge&) {
        throw;
    } catch (const EISPException&) {
        // A settings file that is missing or cannot be read leaves every value at
        // its default; it must never stop the program from starting.
        return std::nullopt;
    }
}

}  // namespace

TIniFile TIniFile::ReadFrom(const std::string& path) {
    const std::optional<std::string> text = ReadIni(path);
    return text ? Parse(*text, true) : TIniFile{};
}

TIniFile TIniFile::LinesOutsideSections(const std::string& path) {
    const std::optional<std::string> text = ReadIni(path);
    return text ? Parse(*text, false) : TIniFile{};
}

std::size_t TIniFile::SectionOf(std::string_view name) const {
    const auto [first, last] = sectionIndex_.equal_range(FoldedHash(name));
    for (auto it = first; it != last; ++it)
        if (SameTextAscii(sections_[it->second].Name, name)) return it->second;
    return sections_.size();
}

std::size_t TIniFile::SectionPlace(std::string_view name) {
    const std::size_t place = SectionOf(name);
    if (place != sections_.size()) return place;
    sections_.push_back(Section{std::string(name), {}});
    sectionIndex_.emplace(FoldedHash(name), place);
    return place;
}

std::size_t TIniFile::PairPlace(std::size_t section, std::string_view name) const {
    const std::vector<Pair>& pairs = sections_[section].Pairs;
    const auto [first, last] = pairIndex_.equal_range(PairKey(section, name));
    for (auto it = first; it != last; ++it) {
        if (it->second >> PlaceBits != section) continue;
        const std::size_t place = it->second & ((std::size_t{1} << PlaceBits) - 1);
        if (SameTextAscii(pairs[place].Name, name)) return place;
    }
    return pairs.size();
}

void TIniFile::AddPair(std::size_t section, std::string_view name, std::string_view value) {
    std::vector<Pair>& pairs = sections_[section].Pairs;
    if (PairPlace(section, name) != pairs.size()) return;
    pairIndex_.emplace(PairKey(section, name), section << PlaceBits | pairs.size());
    pairs.push_back(Pair{std::string(name), std::string(value)});
}

void TIniFile::RebuildIndex() {
    sectionIndex_.clear();
    pairIndex_.clear();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        sectionIndex_.emplace(FoldedHash(sections_[s].Name), s);
        for (std::size_t p = 0; p < sections_[s].Pairs.size(); ++p)
            pairIndex_.emplace(PairKey(s, sections_[s].Pairs[p].Name), s << PlaceBits | p);
    }
}

const std::string* TIniFile::Find(std::string_view section, std::string_view name) const {
    const std::size_t s = SectionOf(section);
    if (s == sections_.size()) return nullptr;
    const std::size_t place = PairPlace(s, name);
    const std::vector<Pair>& pairs = sections_[s].Pairs;
    return place == pairs.size() ? nullptr : &pairs[place].Value;
}

void TIniFile::WriteString(std::string_view section, std::string_view name, std::string_view value) {
    const std::size_t s = SectionPlace(section);
    const std::size_t place = PairPlace(s, name);
    if (place == sections_[s].Pairs.size()) {
        AddPair(s, name, value);
    } else {
        sections_[s].Pairs[place].Value = value;
    }
}

void TIniFile::Write(const TContentSink& sink) const {
    sink(preamble_);
    if (!sections_.empty() && !preamble_.empty() && preamble_.back() != '\n' && preamble_.back() != '\r')
        sink("\r\n");
    // Written in pieces of about this size, so that a large file is never held twice.
    constexpr std::size_t Piece = 64 * 1024;
    std::string text;
    text.reserve(Piece);
    const auto flush = [&] {
        sink(text);
        text.clear();
    };
    for (const Section& s : sections_) {
        text += '[';
        text += s.Name;
        text += "]\r\n";
        for (const Pair& p : s.Pairs) {
            text += p.Name;
            text += '=';
            AppendValue(text, p.Value);
            text += "\r\n";
            if (text.size() >= Piece) flush();
        }
    }
    flush();
}

std::string TIniFile::Text() const {
    std::string text;
    Write([&](std::string_view piece) { text += piece; });
    return text;
}

void TIniFile::WriteTo(const std::string& path) const {
    for (const Section& s : sections_) {
        if (SectionNameUnwritable(s.Name)) RefuseName(path, s.Name);
        for (const Pair& p : s.Pairs)
            if (PairUnwritable(p)) RefuseName(path, s.Name + "\\" + p.Name);
    }
    FillFileAtomically(path, [&](const TContentSink& sink) {
        Write(sink);
        return true;
    });
}

void TIniFile::WriteValueInPlace(const std::string& path, std::string_view text, std::string_view section,
                                 std::string_view name, std::string_view value) {
    const Pair pair{std::string(name), std::string(value)};
    if (SectionNameUnwritable(section) || PairUnwritable(pair))
        RefuseName(path, std::string(section) + "\\" + pair.Name);
    const std::string_view lineBreak = LineBreakOf(text);
    std::string written;
    AppendValue(written, pair.Value);
    const std::string line = pair.Name + '=' + written;

    // The reader merges the blocks of one section and takes the first of two equal
    // keys, so the line that counts is the first in the file; a new key joins the
    // first block, after the last line the reader takes from it.
    bool inSection = false;
    int blocks = 0;
    std::size_t append = std::string_view::npos;
    std::optional<std::string_view> found;
    ForEachLine(WithoutByteOrderMarks(text), [&](std::string_view raw) {
        if (found) return;
        const TLine read = ReadLine(raw);
        if (read.Kind == TLine::Header) {
            inSection = SameTextAscii(read.Name, section);
            if (inSection && ++blocks == 1) append = PastLine(text, raw);
        } else if (read.Kind == TLine::Pair && inSection) {
            if (SameTextAscii(read.Name, name))
                found = read.Value;
            else if (blocks == 1)
                append = PastLine(text, raw);
        }
    });

    std::string out;
    if (found) {
        const auto at = static_cast<std::size_t>(found->data() - text.data());
        out.append(text.substr(0, at)).append(written).append(text.substr(at + found->size()));
    } else if (append != std::string_view::npos) {
        const std::string_view before = text.substr(0, append);
        out.append(before);
        if (EndsInLineBreak(before))
            out.append(line).append(lineBreak);
        else
            out.append(lineBreak).append(line);
        out.append(text.substr(append));
    } else {
        out.append(text);
        if (!text.empty() && !EndsInLineBreak(text)) out.append(lineBreak);
        out.append("[").append(section).append("]").append(lineBreak).append(line).append(lineBreak);
    }
    WriteFileAtomically(path, out);
}

std::vector<std::string> TIniFile::DropUnwritable() {
    std::vector<std::string> dropped;
    for (const Section& s : sections_) {
        if (SectionNameUnwritable(s.Name)) {
            dropped.push_back(s.Name);
            continue;
        }
        for (const Pair& p : s.Pairs)
            if (PairUnwritable(p)) dropped.push_back(s.Name + "\\" + p.Name);
    }
    if (dropped.empty()) return dropped;
    std::erase_if(sections_, [](const Section& s) { return SectionNameUnwritable(s.Name); });
    for (Section& s : sections_) std::erase_if(s.Pairs, PairUnwritable);
    RebuildIndex();
    return dropped;
}

}  // namespace telvari
