#include "app/ProjectFile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "app/SerialNumberingStore.h"
#include "core/TextFile.h"

namespace telvari {

namespace {

bool IsBinaryDigits(const std::string& s) {
    return s.size() == 8 && s.find_first_not_of("01") == std::string::npos;
}

std::optional<long long> Integer(const std::string& s) {
    long long value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

bool InRange(const std::string& s, long long low, long long high) {
    const std::optional<long long> value = Integer(s);
    return value && *value >= low && *value <= high;
}

bool IsByte(const std::string& s) { return InRange(s, 0, 255); }
bool IsUnsigned(const std::string& s) { return InRange(s, 0, std::numeric_limits<std::uint32_t>::max()); }

bool IsCount(const std::string& s) { return TISPSettings::ParseCount(s).has_value(); }
bool IsInteger(const std::string& s) {
    return InRange(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

bool IsBoolean(const std::string& s) { return SameTextAscii(s, "True") || SameTextAscii(s, "False"); }

std::string Malformed(const std::string& path, const std::string& what) {
    return "Malformed project file " + path + ": " + what;
}

}  // namespace

void CheckProjectFileName(const std::string& path) {
    if (path.find_first_of("\r\n") != std::string::npos)
        throw EProjectFileUnusable("Project file name holds a line break - " + path);
}

namespace {

std::string ReadProjectText(const std::string& path) {
    CheckProjectFileName(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw EProjectFileUnusable("Project file not found - " + path);
    std::optional<std::string> text;
    try {
        text = ReadRegularFile(path, TIniFile::SizeLimit);
    } catch (const EFileTooLarge&) {
        throw EProjectFileUnusable("Project file too large - " + path);
    } catch (const EISPException&) {
        throw EProjectFileUnusable("Cannot read project file " + path);
    }
    if (!text) throw EProjectFileUnusable("Project file not found - " + path);
    return std::move(*text);
}

TIniFile ParseProject(const std::string& path, const std::string& text) {
    if (text.find('\0') != std::string::npos) throw EProjectFileUnusable(Malformed(path, "not a text file"));
    TIniFile ini = TIniFile::Parse(text);
    // A line the profile functions would pass over silently is, in a file the
    // operator picked as a project, a sign that it is some other file.
    if (const std::size_t line = ini.FirstUnreadLine(); line != 0)
        throw EProjectFileUnusable(Malformed(path, "line " + std::to_string(line)));
    if (!ini.Find("CONFIG", "HARDWARE") && !ini.Find("CONFIG", "DEVICE"))
        throw EProjectFileUnusable(Malformed(path, "no CONFIG section with HARDWARE or DEVICE"));
    // An empty value counts as the key's absence: the readers give its default.
    const auto check = [&](const char* section, const std::string& key, bool (*valid)(const std::string&)) {
        const std::string* value = ini.Find(section, key);
        if (value && !value->empty() && !valid(*value))
            throw EProjectFileUnusable(Malformed(path, std::string(section) + "/" + key + " = " + *value));
    };
    for (const char* key : {"FUSES", "EXTFUSES", "HIGHFUSES", "LOCKBITS"}) check("CONFIG", key, IsBinaryDigits);
    for (int i = 0; i <= 10; ++i) check("CONFIG", "FUSE" + std::to_string(i), IsByte);
    for (const char* key : {"SERIALNUMBER", "SERIALLOC"}) check("CONFIG", key, IsCount);
    check("CONFIG", "PROGSPEED", IsUnsigned);
    // A radio group with nothing selected is saved as -1.
    for (const char* key : {"SERIALMODE", "SERIALSIZE"}) check("CONFIG", key, IsInteger);
    check("CONFIG", "HARDWAREDIAG", IsBoolean);
    check("PROJECT", "Version", IsInteger);
    check("Calibration", "Located", IsInteger);
    check("Calibration", "Location", IsInteger);
    for (const auto& section : ini.Sections()) {
        if (!SameTextAscii(section.Name, "AUTOPROGRAM")) continue;
        for (const auto& pair : section.Pairs)
            if (!pair.Value.empty() && !IsBoolean(pair.Value))
                throw EProjectFileUnusable(Malformed(path, "AUTOPROGRAM/" + pair.Name));
    }
    return ini;
}

}  // namespace

TIniFile ReadProjectFile(const std::string& path) { return ParseProject(path, ReadProjectText(path)); }

void KeepProjectSerialCount(const std::string& path, std::uint32_t lastGiven) {
    const std::string text = ReadProjectText(path);
    // Only a project keeps a count; some other file in its place is left alone.
    ParseProject(path, text);
    RaiseSerialCount(path, text, "CONFIG", lastGiven);
}

void ConvertAutoProgramLayout(TISPSettings& settings) {
    // For each option of the newer order, the key it had in the older one; empty
    // where the option did not exist.
    static const char* const OldKeys[] = {"0", "", "1", "2", "10", "9", "3", "4", "5", "6", "7", "8", "11", "", ""};
    bool checked[std::size(OldKeys)] = {};
    for (std::size_t i = 0; i < std::size(OldKeys); ++i)
        checked[i] = *OldKeys[i] && settings.GetBool("AUTOPROGRAM", OldKeys[i], false);
    for (std::size_t i = 0; i < std::size(OldKeys); ++i)
        settings.SetValue("AUTOPROGRAM", std::to_string(i), checked[i], 1);
}

void DropProjectSectionsFromGlobals(TISPSettings& settings) {
    for (const char* section : {"CONFIG", "Calibration"}) settings.ClearSection(section, 1);
}

std::string ProjectFilePath(const std::string& projectFile, const std::string& name) {
    if (name.empty() || std::filesystem::path(name).is_absolute()) return name;
    std::error_code ec;
    std::filesystem::path project = std::filesystem::absolute(projectFile, ec);
    // Without a current folder (removed since the start) a relative project name
    // leaves the name relative to the project name as given.
    if (ec) project = projectFile;
    return (project.parent_path() / name).string();
}

std::string ProjectFileEntry(const std::string& projectFile, const std::string& held, const std::string& path) {
    if (held.empty() || path.empty()) return path;
    const std::filesystem::path named = ProjectFilePath(projectFile, held);
    if (named == path) return held;
    // The same file spelled otherwise: through "..", or a link on the way.
    std::error_code ec;
    const std::filesystem::path canonicalNamed = std::filesystem::weakly_canonical(named, ec);
    if (ec) return path;
    const std::filesystem::path canonicalPath = std::filesystem::weakly_canonical(path, ec);
    return !ec && canonicalNamed == canonicalPath ? held : path;
}

int ProjectFileVersion(const TIniFile& project) {
    const std::string* value = project.Find("PROJECT", "Version");
    return value && !value->empty() ? std::stoi(*value) : 0;
}

std::string ProjectFuseBits(const TISPSettings& settings, const std::string& key, const std::string& defaultBits) {
    std::string bits = settings.GetString("CONFIG", key, "");
    return bits.empty() ? defaultBits : bits;
}

TUpdiFuseValues ProjectUpdiFuses(const TISPSettings& settings, const TUpdiFuseValues& defaults) {
    TUpdiFuseValues fuses;
    for (std::size_t i = 0; i < UpdiFuseCount; ++i)
        fuses[i] = settings.GetByte("CONFIG", "FUSE" + std::to_string(i)).value_or(defaults[i]);
    return fuses;
}

}  // namespace telvari
