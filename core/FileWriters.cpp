#include <algorithm>
#include <span>

#include "core/FileLoader.h"
#include "core/RecordText.h"

namespace telvari {

using namespace record;

namespace {

// The last address a writer visits: the end of the last used 16-byte line, but
// never beyond the image. -1 when the image holds no data.
std::int64_t LastAddress(const THexList& image) {
    return std::min(image.GetLastUsedAddress(), static_cast<std::int64_t>(image.GetSize()) - 1);
}

// Calls emit(k, start, data) for the lines k = 0 .. last div 16 of 16 addresses,
// data running from the line's first address to its last byte that is not 0xFF
// (empty when there is none). Line 0 is visited also when the image holds no data.
template <class Emit>
bool ForEachLine(const THexList& image, Emit emit) {
    const auto values = image.Values();
    const std::int64_t last = LastAddress(image);
    const std::uint64_t lines = static_cast<std::uint64_t>(last < 0 ? 0 : last / 16);
    for (std::uint64_t k = 0; k <= lines; ++k) {
        const std::uint64_t start = 16 * k;
        std::uint64_t end = std::min<std::uint64_t>(start + 16, values.size());
        if (start > end) end = start;
        while (end > start && values[end - 1] == 0xFF) --end;
        if (!emit(k, start, values.subspan(start, end - start))) return false;
    }
    return true;
}

void AppendBytes(std::string& out, std::span<const std::uint8_t> data) {
    for (std::uint8_t b : data) AppendHex(out, b, 2);
}

unsigned ByteSum(std::span<const std::uint8_t> data) {
    unsigned sum = 0;
    for (std::uint8_t b : data) sum += b;
    return sum;
}

unsigned NibbleSum(std::span<const std::uint8_t> data) {
    unsigned sum = 0;
    for (std::uint8_t b : data) sum += (b >> 4) + (b & 0xF);
    return sum;
}

unsigned DigitSum(std::uint64_t value, int digits) {
    unsigned sum = 0;
    for (int i = 0; i < digits; ++i, value >>= 4) sum += static_cast<unsigned>(value & 0xF);
    return sum;
}

void AppendIntelRecord(std::string& out, unsigned type, unsigned offset, std::span<const std::uint8_t> data) {
    const unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type + ByteSum(data);
    out += ':';
    AppendHex(out, data.size(), 2);
    AppendHex(out, offset, 4);
    AppendHex(out, type, 2);
    AppendBytes(out, data);
    AppendHex(out, (0x100 - (sum & 0xFF)) & 0xFF, 2);
    out += "\r\n";
}

}  // namespace

std::optional<std::string> TFileLoader::WriteIntelHex(const THexList& image) {
    std::string out;
    out.reserve(image.GetSize() * 3);
    if (LastAddress(image) > 0xFFFF) out += ":020000040000FA\r\n";
    ForEachLine(image, [&](std::uint64_t k, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (k > 4095 && k % 4096 == 0) {
            const std::uint8_t page[2] = {static_cast<std::uint8_t>(k / 4096 >> 8),
                                          static_cast<std::uint8_t>(k / 4096)};
            AppendIntelRecord(out, 0x04, 0, page);
        }
        if (!data.empty()) AppendIntelRecord(out, 0x00, static_cast<unsigned>(start & 0xFFFF), data);
        return true;
    });
    out += ":00000001FF\r\n";
    return out;
}

std::optional<std::string> TFileLoader::WriteMotorola(const THexList& image) {
    std::string out;
    out.reserve(image.GetSize() * 3);
    const bool fits = ForEachLine(image, [&](std::uint64_t, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (data.empty()) return true;
        if (start > 0xFFFFFF) return false;
        const int addressBytes = start < 0x10000 ? 2 : 3;
        const unsigned count = static_cast<unsigned>(data.size()) + static_cast<unsigned>(addressBytes) + 1;
        unsigned sum = count + ByteSum(data);
        for (int i = 0; i < addressBytes; ++i) sum += static_cast<unsigned>(start >> (8 * i)) & 0xFF;
        out += addressBytes == 2 ? "S1" : "S2";
        AppendHex(out, count, 2);
        AppendHex(out, start, 2 * addressBytes);
        AppendBytes(out, data);
        AppendHex(out, ~sum & 0xFF, 2);
        out += "\r\n";
        return true;
    });
    if (!fits) return std::nullopt;
    out += "S9030000FC\r\n";
    return out;
}

std::optional<std::string> TFileLoader::WriteExtTektronix(const THexList& image) {
    std::string out;
    out.reserve(image.GetSize() * 3);
    const bool fits = ForEachLine(image, [&](std::uint64_t, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (data.empty()) return true;
        if (start > 0xFFFFF) return false;
        const unsigned length = 11 + 2 * static_cast<unsigned>(data.size());
        const unsigned sum = DigitSum(length, 2) + 6 + 5 + DigitSum(start, 5) + NibbleSum(data);
        out += '%';
        AppendHex(out, length, 2);
        out += '6';
        AppendHex(out, sum & 0xFF, 2);
        out += '5';
        AppendHex(out, start, 5);
        AppendBytes(out, data);
        out += "\r\n";
        return true;
    });
    if (!fits) return std::nullopt;
    out += "%0E81E800000000\r\n";
    return out;
}

std::optional<std::string> TFileLoader::WriteTektronix(const THexList& image) {
    std::string out;
    out.reserve(image.GetSize() * 3);
    const bool fits = ForEachLine(image, [&](std::uint64_t, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (data.empty()) return true;
        if (start > 0xFFFF) return false;
        out += '/';
        AppendHex(out, start, 4);
        AppendHex(out, data.size(), 2);
        AppendHex(out, (DigitSum(start, 4) + DigitSum(data.size(), 2)) & 0xFF, 2);
        AppendBytes(out, data);
        AppendHex(out, NibbleSum(data) & 0xFF, 2);
        out += "\r\n";
        return true;
    });
    if (!fits) return std::nullopt;
    out += "/00000000\r\n";
    return out;
}

std::optional<std::string> TFileLoader::WriteAtmelGeneric(const THexList& image, bool wide) {
    const auto values = image.Values();
    const std::int64_t last = LastAddress(image);
    std::string out;
    if (last < 0) return out;
    out.reserve(values.size() * 8);
    const auto at = [&](std::uint64_t address) -> std::uint8_t {
        return address < values.size() ? values[address] : 0xFF;
    };
    if (wide) {
        for (std::uint64_t w = 0; w <= static_cast<std::uint64_t>(last) / 2; ++w) {
            if (at(2 * w) == 0xFF && at(2 * w + 1) == 0xFF) continue;
            if (w > 0xFFFFFF) return std::nullopt;
            AppendHex(out, w, 6);
            out += ':';
            AppendHex(out, at(2 * w + 1), 2);
            AppendHex(out, at(2 * w), 2);
            out += "\r\n";
        }
    } else {
        for (std::uint64_t a = 0; a <= static_cast<std::uint64_t>(last); ++a) {
            if (values[a] == 0xFF) continue;
            if (a > 0xFFFF) return std::nullopt;
            AppendHex(out, a, 4);
            out += ':';
            AppendHex(out, values[a], 2);
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace telvari
