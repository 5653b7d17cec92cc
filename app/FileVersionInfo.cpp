#include "app/FileVersionInfo.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace telvari {

namespace {

constexpr std::pair<std::uint16_t, std::uint16_t> ProgramTranslation = {0x0409, 0x04E4};

std::string TranslationCode(std::uint16_t language, std::uint16_t codePage) {
    char code[9];
    std::snprintf(code, sizeof code, "%04X%04X", language, codePage);
    return code;
}

}  // namespace

std::string ProgramFileName() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::optional<TVersionResource> ProgramVersionResource(const std::string& file) {
    std::error_code error;
    if (file.empty() || !std::filesystem::equivalent(file, "/proc/self/exe", error) || error) return std::nullopt;
    TVersionResource resource;
    resource.Translations.push_back(ProgramTranslation);
    resource.StringBlocks[TranslationCode(ProgramTranslation.first, ProgramTranslation.second)] = {
        {"CompanyName", "Vorla"},
        {"FileDescription", "TELVARI"},
        {"FileVersion", PROJECT_VERSION_TEXT},
        {"InternalName", "telvari"},
        {"LegalCopyright", ProgramCopyright},
        {"OriginalFilename", "telvari"},
        {"ProductName", "TELVARI"},
        {"ProductVersion", PROJECT_VERSION_TEXT},
    };
    return resource;
}

TFileVersionInfo::TFileVersionInfo(TVersionResourceReader reader) : reader_(std::move(reader)) {}

void TFileVersionInfo::SetExecutableFile(const std::string& file) {
    executableFile_ = file;
    ReadVersionInfo();
}

void TFileVersionInfo::ClearVersionInfo() {
    for (std::string* field : {&CompanyName, &FileDescription, &FileVersion, &InternalName, &LegalCopyright,
                               &LegalTradeMarks, &OriginalFilename, &ProductName, &ProductVersion, &Comments,
                               &CountryCode})
        field->clear();
}

void TFileVersionInfo::ReadVersionInfo() {
    ClearVersionInfo();
    const std::optional<TVersionResource> resource = reader_(executableFile_);
    if (!resource || resource->Translations.empty()) return;
    const auto [language, codePage] = resource->Translations.front();
    CountryCode = TranslationCode(language, codePage);
    const auto block = resource->StringBlocks.find(CountryCode);
    if (block == resource->StringBlocks.end()) return;
    const std::pair<const char*, std::string*> fields[] = {
        {"CompanyName", &CompanyName},       {"FileDescription", &FileDescription},
        {"FileVersion", &FileVersion},       {"InternalName", &InternalName},
        {"LegalCopyright", &LegalCopyright}, {"LegalTradeMarks", &LegalTradeMarks},
        {"OriginalFilename", &OriginalFilename}, {"ProductName", &ProductName},
        {"ProductVersion", &ProductVersion}, {"Comments", &Comments},
    };
    for (const auto& [name, field] : fields) {
        const auto value = block->second.find(name);
        // The resource holds zero-terminated texts.
        if (value != block->second.end()) *field = value->second.c_str();
    }
}

}  // namespace telvari
