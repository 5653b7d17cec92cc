#pragma once

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

// The fuse and lock bytes of the classic devices as the io headers of avr-libc,
// which the build machines install with the toolchain, describe them.

namespace telvari::test {

inline const std::filesystem::path AvrInclude = "/usr/lib/avr/include/avr";

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One fuse byte as an avr-libc header describes it.
struct TLibcFuse {
    std::uint8_t Default = 0xFF;
    std::map<int, std::string> BitNames;
};

// 'L', 'H' and 'E'; a header with one fuse byte calls its default FUSE_DEFAULT.
using TLibcFuses = std::map<char, TLibcFuse>;

// The header io.h includes for an MCU name (upper case, as in __AVR_ATMEGA8U2__).
inline std::map<std::string, std::string> HeadersByMcu() {
    std::map<std::string, std::string> headers;
    const std::string io = ReadText(AvrInclude / "io.h");
    const std::regex branch(R"(#(?:el)?if\s+([^\n]*)\n#\s*include <avr/(\w+\.h)>)");
    const std::regex mcu(R"(__AVR_(\w+)__)");
    for (std::sregex_iterator b(io.begin(), io.end(), branch), end; b != end; ++b) {
        const std::string condition = (*b)[1];
        for (std::sregex_iterator m(condition.begin(), condition.end(), mcu); m != end; ++m) {
            std::string name = (*m)[1];
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            headers.emplace(name, (*b)[2]);
        }
    }
    return headers;
}

// The bits named since the previous default belong to the byte whose default follows.
inline TLibcFuses ParseFuses(const std::string& header) {
    TLibcFuses fuses;
    std::map<std::string, int> named;
    const std::regex bit(R"(#define\s+FUSE_(\w+)\s+(?:\(unsigned char\))?~_BV\((\d)\))");
    const std::regex byteDefault(R"(#define\s+(L|H|E|)FUSE_DEFAULT\s+(.*))");
    const std::regex term(R"(FUSE_(\w+))");
    std::istringstream lines(ReadText(AvrInclude / header));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, bit) && m.position(0) == 0) {
            named[m[1]] = std::stoi(m[2]);
            continue;
        }
        if (!std::regex_search(line, m, byteDefault) || m.position(0) != 0) continue;
        TLibcFuse fuse;
        std::string expression = m[2].str().substr(0, m[2].str().find("/*"));
        bool anyTerm = false;
        for (std::sregex_iterator t(expression.begin(), expression.end(), term), end; t != end; ++t) {
            fuse.Default &= static_cast<std::uint8_t>(~(1u << named.at((*t)[1])));
            anyTerm = true;
        }
        if (!anyTerm) {
            std::erase_if(expression, [](char c) { return c == '(' || c == ')' || std::isspace(c); });
            fuse.Default = static_cast<std::uint8_t>(std::stoul(expression, nullptr, 0));
        }
        for (const auto& [name, position] : named) fuse.BitNames[position] = name;
        fuses[m[1].str().empty() ? 'L' : m[1].str()[0]] = fuse;
        named.clear();
    }
    return fuses;
}

// The avr-libc MCU of a table entry that covers several chips: the chip of its first signature.
inline std::string McuOf(const std::string& device) {
    static const std::map<std::string, std::string> mcus = {
        {"ATmega48/P/A/PA", "ATmega48"},   {"ATmega88/P/A/PA", "ATmega88"}, {"ATmega168/A/P/PA", "ATmega168"},
        {"ATmega328", "ATmega328P"},       {"BRIMOTM162", "ATmega162"},     {"BRIMOT8515", "AT90S8515"},
        {"AT90PWM2/3", "AT90PWM2"},        {"ATmega164", "ATmega164P"},     {"ATmega324", "ATmega324A"},
        {"ATmega644", "ATmega644P"},       {"ATmega1284", "ATmega1284P"}};
    const auto mcu = mcus.find(device);
    std::string name = mcu != mcus.end() ? mcu->second : device;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The lock bits a header says the device has, in the places of the lock byte:
// lock bits 1 and 2, boot lock bits 01 and 02, boot lock bits 11 and 12.
inline std::uint8_t ParseLockBits(const std::string& header) {
    const std::string text = ReadText(AvrInclude / header);
    const auto defined = [&text](const std::string& name) {
        return std::regex_search(text, std::regex("#define\\s+" + name + "\\b"));
    };
    std::uint8_t bits = 0;
    if (defined("__LOCK_BITS_EXIST")) bits |= 0x03;
    if (defined("__BOOT_LOCK_BITS_0_EXIST")) bits |= 0x0C;
    if (defined("__BOOT_LOCK_BITS_1_EXIST")) bits |= 0x30;
    return bits;
}

}  // namespace telvari::test
