#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/HexList.h"

namespace telvari {

// The pass phrase the update files are enciphered with, kept in the global
// settings (section and key below) with this default; the tool that makes the
// files must use the same one.
inline constexpr const char* UpdatePassPhraseSection = "FIRMWAREUPDATE";
inline constexpr const char* UpdatePassPhraseKey = "PASSPHRASE";
inline constexpr const char* UpdatePassPhrase = "kT7#Qm2!vR9@xL4$pW8%nZ3^bH6&jF1*d";

// No update file comes near this size: the controller's 8 KiB of Flash make
// some 50 KB of enciphered lines.
inline constexpr std::uint64_t MaxUpdateFileSize = 1024 * 1024;

// MD5 of the lines as one text, each line followed by CR LF, as Base64 text.
std::string UpdateDigest(const std::vector<std::string>& lines);

// One line of hexadecimal cipher text back to plain text. Raises Exception when
// the text is not hexadecimal.
std::string DecipherUpdateLine(const std::string& hexText, const std::string& passPhrase);

// Checks the digest line, deciphers the rest, checks the version line and reads
// the object file that follows into image, which keeps its size. Returns the
// reason the file cannot be used, or an empty text.
std::string ReadUpdateLines(std::vector<std::string> lines, const std::string& versionText,
                            const std::string& passPhrase, THexList& image);

}  // namespace telvari
