#pragma once

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/safer.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ui/FirmwareUpdateFile.h"

namespace telvari::test {

// What the tool that makes update files does: each line enciphered by itself,
// written as hexadecimal text, the digest of those lines in front.
inline std::string EncipherUpdateLine(const std::string& plain, const std::string& passPhrase) {
    CryptoPP::RIPEMD256 hash;
    CryptoPP::SecByteBlock digest(hash.DigestSize());
    hash.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(passPhrase.data()), passPhrase.size());
    const CryptoPP::SecByteBlock key(digest.data(), 16);
    const CryptoPP::byte iv[8] = {};
    std::string cipher;
    if (plain.size() > sizeof iv) {
        CryptoPP::CBC_CTS_Mode<CryptoPP::SAFER_SK>::Encryption mode(key, key.size(), iv);
        CryptoPP::StringSource(plain, true, new CryptoPP::StreamTransformationFilter(mode, new CryptoPP::StringSink(cipher)));
    } else if (plain.size() == sizeof iv) {
        CryptoPP::SAFER_SK::Encryption block(key, key.size());
        CryptoPP::byte out[8];
        block.ProcessBlock(reinterpret_cast<const CryptoPP::byte*>(plain.data()), out);
        cipher.assign(reinterpret_cast<const char*>(out), sizeof out);
    } else {
        CryptoPP::SAFER_SK::Encryption block(key, key.size());
        CryptoPP::byte mask[8];
        block.ProcessBlock(iv, mask);
        for (std::size_t i = 0; i < plain.size(); ++i) cipher += static_cast<char>(plain[i] ^ mask[i]);
    }
    std::string hex;
    char digits[3];
    for (unsigned char c : cipher) {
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

inline void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
}

}  // namespace telvari::test
