#include "app/FirmwareUpdateFile.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/md5.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/safer.h>

#include <array>
#include <cctype>

#include "core/Exceptions.h"
#include "core/FileLoader.h"

namespace telvari {

namespace {

using TBlock = std::array<CryptoPP::byte, CryptoPP::SAFER_SK::BLOCKSIZE>;

// SAFER SK-128 takes the first half of the pass phrase's RIPEMD-256 digest.
CryptoPP::SecByteBlock UpdateKey(const std::string& passPhrase) {
    CryptoPP::RIPEMD256 hash;
    CryptoPP::SecByteBlock digest(hash.DigestSize());
    hash.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(passPhrase.data()), passPhrase.size());
    return CryptoPP::SecByteBlock(digest.data(), 16);
}

std::string FromHex(const std::string& text) {
    if (text.size() % 2 != 0) throw Exception("Odd length of cipher text");
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            throw Exception("Cipher text is not hexadecimal");
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

}  // namespace

std::string UpdateDigest(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    std::string digest;
    CryptoPP::Weak::MD5 md5;
    CryptoPP::StringSource(text, true,
                           new CryptoPP::HashFilter(md5, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(digest), false)));
    return digest;
}

std::string DecipherUpdateLine(const std::string& hexText, const std::string& passPhrase) {
    const std::string cipher = FromHex(hexText);
    const CryptoPP::SecByteBlock key = UpdateKey(passPhrase);
    const CryptoPP::SAFER_SK::Encryption encipher(key, key.size());
    const CryptoPP::SAFER_SK::Decryption decipher(key, key.size());
    // The tool's ciphertext-stealing mode, which is not the CBC kind: every line
    // starts from the enciphered all-ones block, each whole block is deciphered
    // and masked with the feedback, which then takes in the cipher block; a
    // short tail is masked with the enciphered feedback.
    TBlock feedback;
    feedback.fill(0xFF);
    encipher.ProcessBlock(feedback.data());
    const auto* in = reinterpret_cast<const CryptoPP::byte*>(cipher.data());
    std::string plain;
    plain.reserve(cipher.size());
    std::size_t at = 0;
    for (; at + feedback.size() <= cipher.size(); at += feedback.size()) {
        TBlock block{};
        decipher.ProcessBlock(in + at, block.data());
        for (std::size_t i = 0; i < block.size(); ++i) {
            plain += static_cast<char>(block[i] ^ feedback[i]);
            feedback[i] ^= in[at + i];
        }
    }
    if (at < cipher.size()) {
        encipher.ProcessBlock(feedback.data());
        for (std::size_t i = 0; at + i < cipher.size(); ++i) plain += static_cast<char>(in[at + i] ^ feedback[i]);
    }
    return plain;
}

std::string ReadUpdateLines(std::vector<std::string> lines, const std::string& versionText,
                            const std::string& passPhrase, THexList& image) {
    if (lines.empty()) return "Corrupt Updates File";
    const std::string digest = lines.front();
    lines.erase(lines.begin());
    if (UpdateDigest(lines) != digest) return "Corrupt Updates File";
    try {
        for (std::string& line : lines) line = DecipherUpdateLine(line, passPhrase);
    } catch (const Exception&) {
        // The digest matched, so the maker wrote a line that is no cipher text.
        return "Corrupt Updates File";
    }
    if (lines.empty() || lines.front() != versionText) return "Firmware update file has wrong version number";
    lines.erase(lines.begin());
    // An update without an image would leave the programmer with an erased controller.
    try {
        if (TFileLoader::LoadFromStrings(image, lines) != 0) return "Corrupt Updates File";
    } catch (const EFileLoader& e) {
        return e.what();
    }
    return "";
}

}  // namespace telvari
