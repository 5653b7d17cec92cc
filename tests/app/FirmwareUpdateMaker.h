#pragma once

#include <cryptopp/ripemd.h>
#include <cryptopp/safer.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/FirmwareUpdateFile.h"

namespace telvari::test {

// What the tool that makes update files does: each line enciphered by itself,
// written as hexadecimal text, the digest of those lines in front. The tool's
// mode: the feedback starts as the enciphered all-ones block on every line; a
// whole block is masked with the feedback and enciphered, and the feedback takes
// in the cipher block; a short tail is masked with the enciphered feedback.
inline std::string EncipherUpdateLine(const std::string& plain, const std::string& passPhrase) {
    CryptoPP::RIPEMD256 hash;
    CryptoPP::SecByteBlock digest(hash.DigestSize());
    hash.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(passPhrase.data()), passPhrase.size());
    const CryptoPP::SAFER_SK::Encryption cipher(digest.data(), 16);
    CryptoPP::byte feedback[8];
    std::memset(feedback, 0xFF, sizeof feedback);
    cipher.ProcessBlock(feedback);
    std::string out;
    std::size_t at = 0;
    for (; at + sizeof feedback <= plain.size(); at += sizeof feedback) {
        CryptoPP::byte block[8];
        for (std::size_t i = 0; i < sizeof block; ++i)
            block[i] = static_cast<CryptoPP::byte>(plain[at + i]) ^ feedback[i];
        cipher.ProcessBlock(block);
        for (std::size_t i = 0; i < sizeof block; ++i) feedback[i] ^= block[i];
        out.append(reinterpret_cast<const char*>(block), sizeof block);
    }
    if (at < plain.size()) {
        cipher.ProcessBlock(feedback);
        for (std::size_t i = 0; at + i < plain.size(); ++i) out += static_cast<char>(plain[at + i] ^ feedback[i]);
    }
    std::string hex;
    char digits[3];
    for (unsigned char c : out) {
        std::snprintf(digits, sizeof digits, "%02X", c);
        hex += digits;
    }
    return hex;
}

// Intel HEX records of data from address 0, with the end record.
inline std::vector<std::string> IntelHexLines(const std::vector<std::uint8_t>& data) {
    std::vector<std::string> lines;
    char field[3];
    for (std::size_t at = 0; at < data.size(); at += 16) {
        const std::size_t count = std::min<std::size_t>(16, data.size() - at);
        unsigned sum = count + (at >> 8) + (at & 0xFF);
        std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(count));
        std::string line = ":" + std::string(field);
        std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>((at >> 8) & 0xFF));
        line += field;
        std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(at & 0xFF));
        line += std::string(field) + "00";
        for (std::size_t i = 0; i < count; ++i) {
            std::snprintf(field, sizeof field, "%02X", data[at + i]);
            line += field;
            sum += data[at + i];
        }
        std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        lines.push_back(line + field);
    }
    lines.push_back(":00000001FF");
    return lines;
}

// The lines of an update file whose plain text is the given lines.
inline std::vector<std::string> MakeUpdateLines(const std::vector<std::string>& plain,
                                                const std::string& passPhrase = UpdatePassPhrase) {
    std::vector<std::string> lines;
    for (const std::string& line : plain) lines.push_back(EncipherUpdateLine(line, passPhrase));
    lines.insert(lines.begin(), UpdateDigest(lines));
    return lines;
}

// An update file for that version carrying the firmware as Intel HEX.
inline std::vector<std::string> MakeUpdateFile(const std::string& version, const std::vector<std::uint8_t>& firmware,
                                               const std::string& passPhrase = UpdatePassPhrase) {
    std::vector<std::string> plain{version};
    for (const std::string& line : IntelHexLines(firmware)) plain.push_back(line);
    return MakeUpdateLines(plain, passPhrase);
}

// An update file made by the tool itself, with its plain text beside it, in the
// shared fixtures; an empty path when that folder is not beside the checkout.
inline constexpr const char* ToolFixturePassPhrase = "Shared-Fixture-Phrase-0123456789!";
inline std::filesystem::path ToolFixture(const char* name) {
    const std::filesystem::path path =
        std::filesystem::path(TELVARI_SHARED_DIR) / "fixtures" / "firmware-update" / name;
    return std::filesystem::exists(path) ? path : std::filesystem::path();
}

inline void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
}

}  // namespace telvari::test
