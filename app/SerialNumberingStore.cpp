#include "app/SerialNumberingStore.h"

#include <optional>

#include "core/Exceptions.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/TextFile.h"

namespace telvari {

void RaiseSerialCount(const std::string& path, std::string_view text, std::string_view section,
                      std::uint32_t lastGiven) {
    const TIniFile read = TIniFile::Parse(text);
    const std::string* count = read.Find(section, "SERIALNUMBER");
    if (count && TISPSettings::ParseCount(*count).value_or(0) >= lastGiven) return;
    TIniFile::WriteValueInPlace(path, text, section, "SERIALNUMBER", std::to_string(lastGiven));
}

void KeepSettingsSerialCount(const std::filesystem::path& file, const std::string& kind, std::uint32_t lastGiven) {
    const std::string path = file.string();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) throw EISPException("Cannot create file \"" + path + "\". " + ec.message(), "", "");
    // A settings file the program has not written yet holds no count.
    std::optional<std::string> text;
    if (std::filesystem::exists(file, ec)) text = ReadRegularFile(path, TIniFile::SizeLimit);
    RaiseSerialCount(path, text.value_or(""), kind, lastGiven);
}

}  // namespace telvari
