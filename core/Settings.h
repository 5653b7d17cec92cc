#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace telvari {

class TIniFile;

using TSettingValue = std::variant<int, bool, std::string>;

// One stored value. Group 1 is saved with the global settings, group 0 with the
// open project file. After a load the value is always text.
struct TSetting {
    std::string Section;
    std::string Ident;
    std::uint8_t Group = 0;
    TSettingValue Value;
};

// The settings store: one list of values addressed by section and ident, in
// insertion order. The global group lives in a per-user INI file that stands in
// for the registry key, the project group in the project's INI file.
class TISPSettings {
public:
    // The per-user files lie below ConfigHome().
    TISPSettings();
    explicit TISPSettings(std::filesystem::path configRoot);

    // The first entry, in list order, whose section and ident match without
    // regard to case, converted to the type of `def`; `def` when there is none or
    // when its text does not convert, so a hand-edited file cannot stop a reader.
    TSettingValue GetValue(std::string_view section, std::string_view ident, const TSettingValue& def) const;
    int GetInt(std::string_view section, std::string_view ident, int def) const;
    bool GetBool(std::string_view section, std::string_view ident, bool def) const;
    std::string GetString(std::string_view section, std::string_view ident, const std::string& def) const;
    // A byte, 0 to 255 in decimal, such as a fuse value; none when missing or
    // any other text, so that the reader gives its own default.
    std::optional<std::uint8_t> GetByte(std::string_view section, std::string_view ident) const;
    // A 32-bit count such as a serial number; def when missing or not such a count.
    std::uint32_t GetCount(std::string_view section, std::string_view ident, std::uint32_t def) const;
    // A store of signed 32-bit integers writes the upper half of the range as
    // negative numbers: both forms give the same count. None for other text.
    static std::optional<std::uint32_t> ParseCount(std::string_view text);

    // Updates the last entry whose section and ident match exactly, case
    // included; that entry keeps its own group. Otherwise appends a new entry.
    void SetValue(std::string_view section, std::string_view ident, TSettingValue value, std::uint8_t group);
    void SetSectionGroup(std::string_view section, std::uint8_t group);
    void ClearGroup(std::uint8_t group);
    // Deletes the entries of the group whose section matches without regard to case.
    void ClearSection(std::string_view section, std::uint8_t group);

    // With useIni the key is an INI file name; otherwise a registry key below the
    // current user, such as "Software\Vorla\TELVARI\GLOBAL", kept in RegistryFile(key).
    // Load clears the group, then takes what it can read: a missing, unreadable
    // or malformed file adds only the pairs it holds, so readers get their defaults.
    // A file too large to be one of ours raises EFileTooLarge and changes nothing.
    void Load(const std::string& key, bool useIni, std::uint8_t group);
    // Load from a file already read.
    void Load(const TIniFile& ini, std::uint8_t group);
    // Writes every entry of the group, replacing all sections of the target in one
    // rename; raises EISPException naming the path when the file cannot be written,
    // and the old file stays as it was. An INI file is written whole or not at all.
    // The registry keeps each value apart, so there an entry that its file cannot
    // hold (a line break in it) does not keep the others from being written: they
    // are, and then the save raises naming what was left out.
    void Save(const std::string& key, bool useIni, std::uint8_t group) const;

    const std::vector<TSetting>& Entries() const { return entries_; }

    const std::filesystem::path& ConfigRoot() const { return configRoot_; }
    void SetConfigRoot(std::filesystem::path root) { configRoot_ = std::move(root); }
    // "Software\Vorla\TELVARI\GLOBAL" lies in <config root>/Vorla/TELVARI/GLOBAL.ini.
    std::filesystem::path RegistryFile(std::string_view key) const;

    // Values as stored in a file: integers in decimal, Booleans as "True"/"False".
    static std::string ValueText(const TSettingValue& value);

private:
    static std::size_t FoldedKey(std::string_view section, std::string_view ident);
    void RebuildIndex();

    std::vector<TSetting> entries_;
    // The places in entries_ by the folded hash of their section and ident, so
    // that a load of a large file takes linear time without a folded copy of
    // every name; a match is compared again by name.
    std::unordered_multimap<std::size_t, std::size_t> index_;
    std::filesystem::path configRoot_;
};

}  // namespace telvari
