#include "core/Settings.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>

#include "core/Exceptions.h"
#include "core/IniFile.h"
#include "core/UserFolders.h"

namespace telvari {

namespace fs = std::filesystem;

namespace {

bool ParseInt(std::string_view text, int& out) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Text converts to a Boolean as the stored form "True"/"False" in any case, or
// as a number that is true when not 0.
bool ParseBool(std::string_view text, bool& out) {
    if (SameTextAscii(text, "True")) {
        out = true;
        return true;
    }
    if (SameTextAscii(text, "False")) {
        out = false;
        return true;
    }
    int number = 0;
    if (!ParseInt(text, number)) return false;
    out = number != 0;
    return true;
}

}  // namespace

std::size_t TISPSettings::FoldedKey(std::string_view section, std::string_view ident) {
    // The separator keeps "AB"+"C" and "A"+"BC" apart.
    return FoldedHash(ident, FoldedHash("\n", FoldedHash(section)));
}

void TISPSettings::RebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(FoldedKey(entries_[i].Section, entries_[i].Ident), i);
}

TISPSettings::TISPSettings() : configRoot_(ConfigHome()) {}

TISPSettings::TISPSettings(fs::path configRoot) : configRoot_(std::move(configRoot)) {}

std::string TISPSettings::ValueText(const TSettingValue& value) {
    if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
    if (const bool* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    return std::get<std::string>(value);
}

TSettingValue TISPSettings::GetValue(std::string_view section, std::string_view ident,
                                     const TSettingValue& def) const {
    const auto [first, last] = index_.equal_range(FoldedKey(section, ident));
    std::size_t place = entries_.size();
    for (auto it = first; it != last; ++it) {
        const TSetting& entry = entries_[it->second];
        if (it->second < place && SameTextAscii(entry.Section, section) && SameTextAscii(entry.Ident, ident))
            place = it->second;
    }
    if (place == entries_.size()) return def;
    const TSetting& found = entries_[place];
    if (found.Value.index() == def.index()) return found.Value;
    // Other types go through the stored text form, so a value reads the same
    // before and after a save and a load.
    const std::string text = ValueText(found.Value);
    if (std::holds_alternative<std::string>(def)) return text;
    if (std::holds_alternative<int>(def)) {
        int number = 0;
        return ParseInt(text, number) ? TSettingValue(number) : def;
    }
    bool flag = false;
    return ParseBool(text, flag) ? TSettingValue(flag) : def;
}

int TISPSettings::GetInt(std::string_view section, std::string_view ident, int def) const {
    return std::get<int>(GetValue(section, ident, def));
}

bool TISPSettings::GetBool(std::string_view section, std::string_view ident, bool def) const {
    return std::get<bool>(GetValue(section, ident, def));
}

std::string TISPSettings::GetString(std::string_view section, std::string_view ident, const std::string& def) const {
    return std::get<std::string>(GetValue(section, ident, def));
}

std::optional<std::uint8_t> TISPSettings::GetByte(std::string_view section, std::string_view ident) const {
    int value = 0;
    if (!ParseInt(GetString(section, ident, ""), value) || value < 0 || value > 0xFF) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::optional<std::uint32_t> TISPSettings::ParseCount(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t TISPSettings::GetCount(std::string_view section, std::string_view ident, std::uint32_t def) const {
    return ParseCount(GetString(section, ident, "")).value_or(def);
}

void TISPSettings::SetValue(std::string_view section, std::string_view ident, TSettingValue value,
                            std::uint8_t group) {
    const std::size_t key = FoldedKey(section, ident);
    const auto [first, last] = index_.equal_range(key);
    std::optional<std::size_t> place;
    for (auto it = first; it != last; ++it) {
        const TSetting& entry = entries_[it->second];
        if ((!place || it->second > *place) && entry.Section == section && entry.Ident == ident) place = it->second;
    }
    if (place) {
        entries_[*place].Value = std::move(value);
        return;
    }
    entries_.push_back(TSetting{std::string(section), std::string(ident), group, std::move(value)});
    index_.emplace(key, entries_.size() - 1);
}

void TISPSettings::SetSectionGroup(std::string_view section, std::uint8_t group) {
    for (TSetting& s : entries_) {
        if (s.Section == section) s.Group = group;
    }
}

void TISPSettings::ClearGroup(std::uint8_t group) {
    if (std::erase_if(entries_, [&](const TSetting& s) { return s.Group == group; }) != 0) RebuildIndex();
}

void TISPSettings::ClearSection(std::string_view section, std::uint8_t group) {
    const auto matches = [&](const TSetting& s) { return s.Group == group && SameTextAscii(s.Section, section); };
    if (std::erase_if(entries_, matches) != 0) RebuildIndex();
}

fs::path TISPSettings::RegistryFile(std::string_view key) const {
    fs::path file = configRoot_;
    bool first = true;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos) end = key.size();
        const std::string_view part = key.substr(start, end - start);
        // Every key lies below the current user's "Software" key, which the
        // per-user configuration folder already stands for.
        if (!part.empty() && !(first && SameTextAscii(part, "Software"))) file /= std::string(part);
        first = false;
        start = end + 1;
    }
    file += ".ini";
    return file;
}

void TISPSettings::Load(const std::string& key, bool useIni, std::uint8_t group) {
    Load(TIniFile::ReadFrom(useIni ? key : RegistryFile(key).string()), group);
}

void TISPSettings::Load(const TIniFile& ini, std::uint8_t group) {
    ClearGroup(group);
    // Room for every pair at once: a list that doubles as it grows holds up to
    // twice what it needs, and both copies while it moves.
    std::size_t pairs = entries_.size();
    for (const TIniFile::Section& section : ini.Sections()) pairs += section.Pairs.size();
    entries_.reserve(pairs);
    index_.reserve(pairs);
    for (const TIniFile::Section& section : ini.Sections()) {
        for (const TIniFile::Pair& pair : section.Pairs) SetValue(section.Name, pair.Name, pair.Value, group);
    }
}

void TISPSettings::Save(const std::string& key, bool useIni, std::uint8_t group) const {
    std::string path = key;
    if (!useIni) {
        const fs::path file = RegistryFile(key);
        path = file.string();
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) throw EISPException("Cannot create file \"" + path + "\". " + ec.message(), "", "");
    }
    TIniFile ini = TIniFile::LinesOutsideSections(path);
    for (const TSetting& s : entries_) {
        if (s.Group == group) ini.WriteString(s.Section, s.Ident, ValueText(s.Value));
    }
    if (useIni) {
        ini.WriteTo(path);
        return;
    }
    const std::vector<std::string> left = ini.DropUnwritable();
    ini.WriteTo(path);
    if (left.empty()) return;
    std::string names;
    for (const std::string& name : left) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    throw EISPException("Cannot write " + names + " to file \"" + path + "\"", "", "");
}

}  // namespace telvari
