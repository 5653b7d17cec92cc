#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace telvari {

// Writes lastGiven as SERIALNUMBER of the section in the INI file at path, whose
// contents as read are `text`, unless the file counts that far already: a count
// is never lowered, so that a number given is not given again whichever writer
// came last. Every other byte of the file stays as it was; the file is replaced
// in one rename. Raises EISPException naming the path when it cannot be written.
void RaiseSerialCount(const std::string& path, std::string_view text, std::string_view section,
                      std::uint32_t lastGiven);

// Keeps the count in the kind's section of the global settings file, where the
// programmer reads its serial number when no project gives one, creating the
// file and its folders when needed. Raises EISPException naming the file when it
// cannot be read or written, EFileTooLarge when it is too large to be one.
void KeepSettingsSerialCount(const std::filesystem::path& file, const std::string& kind, std::uint32_t lastGiven);

}  // namespace telvari
