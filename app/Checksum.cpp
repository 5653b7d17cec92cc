#include "app/Checksum.h"

#include <cstdio>

#include "core/HexList.h"

namespace telvari {

namespace {

std::uint16_t Crc16Standard(std::span<const std::uint8_t> bytes) {
    std::uint16_t r = 0;
    for (const std::uint8_t b : bytes) {
        r ^= b;
        for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? static_cast<std::uint16_t>((r >> 1) ^ 0xA001) : r >> 1;
    }
    return r;
}

// The table entry of the augmented form: byte i shifted through a zero register.
std::uint16_t CcittEntry(std::uint8_t i) {
    std::uint16_t r = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit)
        r = (r & 0x8000) ? static_cast<std::uint16_t>((r << 1) ^ 0x1021) : static_cast<std::uint16_t>(r << 1);
    return r;
}

std::uint16_t Crc16Ccitt(std::span<const std::uint8_t> bytes) {
    std::uint16_t r = 0xFFFF;
    for (const std::uint8_t b : bytes) {
        const std::uint8_t i = static_cast<std::uint8_t>(r >> 8);
        r = static_cast<std::uint16_t>((r << 8) | b);
        r ^= CcittEntry(i);
    }
    return r;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t r = 0xFFFFFFFF;
    for (const std::uint8_t b : bytes) {
        r ^= b;
        for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320 : r >> 1;
    }
    return r ^ 0xFFFFFFFF;
}

std::uint16_t Xor16(std::span<const std::uint8_t> bytes) {
    std::uint16_t r = 0;
    for (const std::uint8_t b : bytes) {
        r = static_cast<std::uint16_t>((r << 5) | (r >> 11));
        r ^= b;
    }
    return r;
}

std::uint32_t Xor32(std::span<const std::uint8_t> bytes) {
    const auto at = [&bytes](std::size_t i) -> std::uint32_t { return i < bytes.size() ? bytes[i] : 0; };
    std::uint32_t r = 0;
    std::size_t next = 0;
    if (bytes.size() % 2 == 1) {
        // The odd byte pairs with its neighbour and that neighbour starts the
        // words; a single byte has no neighbour inside the range and pairs with 0.
        r ^= at(0) | (at(1) << 8);
        next = 1;
    }
    for (std::size_t word = 0; word < bytes.size() / 2; ++word, next += 2) {
        r = (r << 5) | (r >> 27);
        r ^= at(next) | (at(next + 1) << 8);
    }
    return r;
}

}  // namespace

std::optional<TChecksumKind> ChecksumKindByName(std::string_view name) {
    for (std::size_t i = 0; i < ChecksumNames.size(); ++i)
        if (ChecksumNames[i] == name) return static_cast<TChecksumKind>(i);
    return std::nullopt;
}

std::uint32_t Checksum(TChecksumKind kind, std::span<const std::uint8_t> bytes) {
    switch (kind) {
        case TChecksumKind::Crc16Standard: return Crc16Standard(bytes);
        case TChecksumKind::Crc16Ccitt: return Crc16Ccitt(bytes);
        case TChecksumKind::Crc32: return Crc32(bytes);
        case TChecksumKind::Xor16: return Xor16(bytes);
        case TChecksumKind::Xor32: break;
    }
    return Xor32(bytes);
}

std::string ChecksumText(TChecksumKind kind, std::uint32_t value) {
    const bool wide = kind == TChecksumKind::Crc32 || kind == TChecksumKind::Xor32;
    char text[9];
    std::snprintf(text, sizeof text, wide ? "%08X" : "%04X", static_cast<unsigned>(value));
    return text;
}

TImageChecksums ImageChecksums(TChecksumKind kind, const THexList& image) {
    const std::span<const std::uint8_t> values = image.Values();
    return {ChecksumText(kind, Checksum(kind, values)),
            ChecksumText(kind, Checksum(kind, values.first(image.GetUsedSize())))};
}

}  // namespace telvari
