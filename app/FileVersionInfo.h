#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace telvari {

// The maker's copyright line, shown by the About box and carried in the
// program's version data.
inline constexpr const char* ProgramCopyright = "Copyright (C) Vorla";

// The version data a file carries: its translations (language and code page) and
// one block of named strings per translation, keyed by the language and code page
// as eight upper-case hexadecimal digits.
struct TVersionResource {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> Translations;
    std::map<std::string, std::map<std::string, std::string>> StringBlocks;
};

// Finds the version data of a file; none when the file has no such data.
using TVersionResourceReader = std::function<std::optional<TVersionResource>(const std::string& file)>;

// Linux executables carry no version data of their own: the program's comes from
// the build and belongs to the program's own file only.
std::optional<TVersionResource> ProgramVersionResource(const std::string& file);

// The path of the running program.
std::string ProgramFileName();

// The version strings of one executable file. Setting ExecutableFile rereads
// everything; a file without version data leaves every string empty.
class TFileVersionInfo {
public:
    explicit TFileVersionInfo(TVersionResourceReader reader = ProgramVersionResource);

    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTradeMarks;
    std::string OriginalFilename;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string CountryCode;

    const std::string& ExecutableFile() const { return executableFile_; }
    void SetExecutableFile(const std::string& file);

    void ReadVersionInfo();
    void ClearVersionInfo();

private:
    TVersionResourceReader reader_;
    std::string executableFile_;
};

}  // namespace telvari
