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

// The number of 16-address lines the record writers visit.
std::uint64_t LineCount(const THexList& image) {
    const std::int64_t last = LastAddress(image);
    return static_cast<std::uint64_t>(last < 0 ? 0 : last / 16) + 1;
}

// A file's text of known greatest length, written through a pointer and cut to
// what was written: no character is appended one at a time.
class TextBuffer {
public:
    explicit TextBuffer(std::size_t capacity) : text_(capacity, '\0'), end_(text_.data()) {}

    char*& End() { return end_; }
    void Line(std::string_view line) {
        end_ = PutText(end_, line);
        end_ = PutText(end_, "\r\n");
    }
    std::string Take() {
        text_.resize(static_cast<std::size_t>(end_ - text_.data()));
        return std::move(text_);
    }

private:
    std::string text_;
    char* end_;
};

// Calls emit(k, start, data) for the lines k = 0 .. last div 16 of 16 addresses,
// data running from the line's first address to its last byte that is not 0xFF
// (empty when there is none). Line 0 is visited also when the image holds no data.
template <class Emit>
bool ForEachLine(const THexList& image, Emit emit) {
    const auto values = image.Values();
    const std::uint64_t lines = LineCount(image);
    for (std::uint64_t k = 0; k < lines; ++k) {
        const std::uint64_t start = 16 * k;
        std::uint64_t end = std::min<std::uint64_t>(start + 16, values.size());
        if (start > end) end = start;
        while (end > start && values[end - 1] == 0xFF) --end;
        if (!emit(k, start, values.subspan(start, end - start))) return false;
    }
    return true;
}

// Writes the data bytes as digit pairs and gives their byte sum.
unsigned PutBytes(char*& out, std::span<const std::uint8_t> data) {
    unsigned sum = 0;
    for (std::uint8_t b : data) {
        out = PutByte(out, b);
        sum += b;
    }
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

void PutIntelRecord(char*& out, unsigned type, unsigned offset, std::span<const std::uint8_t> data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    *out++ = ':';
    out = PutByte(out, static_cast<std::uint8_t>(data.size()));
    out = PutHex(out, offset, 4);
    out = PutByte(out, static_cast<std::uint8_t>(type));
    sum += PutBytes(out, data);
    out = PutByte(out, static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    out = PutText(out, "\r\n");
}

// The longest line of each writer, line break included.
constexpr std::size_t IntelLine = 1 + 2 + 4 + 2 + 32 + 2 + 2;
constexpr std::size_t MotorolaLine = 2 + 2 + 6 + 32 + 2 + 2;
constexpr std::size_t ExtTektronixLine = 1 + 2 + 1 + 2 + 1 + 5 + 32 + 2;
constexpr std::size_t TektronixLine = 1 + 4 + 2 + 2 + 32 + 2 + 2;
constexpr std::size_t EndLine = 17;

}  // namespace

std::optional<std::string> TFileLoader::WriteIntelHex(const THexList& image) {
    const std::uint64_t lines = LineCount(image);
    TextBuffer text(lines * IntelLine + (lines / 4096 + 2) * IntelLine + EndLine);
    char*& out = text.End();
    if (LastAddress(image) > 0xFFFF) text.Line(":020000040000FA");
    ForEachLine(image, [&](std::uint64_t k, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (k > 4095 && k % 4096 == 0) {
            const std::uint8_t page[2] = {static_cast<std::uint8_t>(k / 4096 >> 8),
                                          static_cast<std::uint8_t>(k / 4096)};
            PutIntelRecord(out, 0x04, 0, page);
        }
        if (!data.empty()) PutIntelRecord(out, 0x00, static_cast<unsigned>(start & 0xFFFF), data);
        return true;
    });
    text.Line(":00000001FF");
    return text.Take();
}

std::optional<std::string> TFileLoader::WriteMotorola(const THexList& image) {
    TextBuffer text(LineCount(image) * MotorolaLine + EndLine);
    char*& out = text.End();
    const bool fits = ForEachLine(image, [&](std::uint64_t, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (data.empty()) return true;
        if (start > 0xFFFFFF) return false;
        const int addressBytes = start < 0x10000 ? 2 : 3;
        const unsigned count = static_cast<unsigned>(data.size()) + static_cast<unsigned>(addressBytes) + 1;
        unsigned sum = count;
        for (int i = 0; i < addressBytes; ++i) sum += static_cast<unsigned>(start >> (8 * i)) & 0xFF;
        out = PutText(out, addressBytes == 2 ? "S1" : "S2");
        out = PutByte(out, static_cast<std::uint8_t>(count));
        out = PutHex(out, start, 2 * addressBytes);
        sum += PutBytes(out, data);
        out = PutByte(out, static_cast<std::uint8_t>(~sum));
        out = PutText(out, "\r\n");
        return true;
    });
    if (!fits) return std::nullopt;
    text.Line("S9030000FC");
    return text.Take();
}

std::optional<std::string> TFileLoader::WriteExtTektronix(const THexList& image) {
    TextBuffer text(LineCount(image) * ExtTektronixLine + EndLine);
    char*& out = text.End();
    const bool fits = ForEachLine(image, [&](std::uint64_t, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (data.empty()) return true;
        if (start > 0xFFFFF) return false;
        const unsigned length = 11 + 2 * static_cast<unsigned>(data.size());
        const unsigned sum = DigitSum(length, 2) + 6 + 5 + DigitSum(start, 5) + NibbleSum(data);
        *out++ = '%';
        out = PutByte(out, static_cast<std::uint8_t>(length));
        *out++ = '6';
        out = PutByte(out, static_cast<std::uint8_t>(sum));
        *out++ = '5';
        out = PutHex(out, start, 5);
        PutBytes(out, data);
        out = PutText(out, "\r\n");
        return true;
    });
    if (!fits) return std::nullopt;
    text.Line("%0E81E800000000");
    return text.Take();
}

std::optional<std::string> TFileLoader::WriteTektronix(const THexList& image) {
    TextBuffer text(LineCount(image) * TektronixLine + EndLine);
    char*& out = text.End();
    const bool fits = ForEachLine(image, [&](std::uint64_t, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (data.empty()) return true;
        if (start > 0xFFFF) return false;
        *out++ = '/';
        out = PutHex(out, start, 4);
        out = PutByte(out, static_cast<std::uint8_t>(data.size()));
        out = PutByte(out, static_cast<std::uint8_t>(DigitSum(start, 4) + DigitSum(data.size(), 2)));
        PutBytes(out, data);
        out = PutByte(out, static_cast<std::uint8_t>(NibbleSum(data)));
        out = PutText(out, "\r\n");
        return true;
    });
    if (!fits) return std::nullopt;
    text.Line("/00000000");
    return text.Take();
}

std::optional<std::string> TFileLoader::WriteAtmelGeneric(const THexList& image, bool wide) {
    const auto values = image.Values();
    const std::int64_t last = LastAddress(image);
    if (last < 0) return std::string();
    const auto at = [&](std::uint64_t address) -> std::uint8_t {
        return address < values.size() ? values[address] : 0xFF;
    };
    if (wide) {
        const std::uint64_t words = static_cast<std::uint64_t>(last) / 2 + 1;
        TextBuffer text(words * (6 + 1 + 4 + 2));
        char*& out = text.End();
        for (std::uint64_t w = 0; w < words; ++w) {
            if (at(2 * w) == 0xFF && at(2 * w + 1) == 0xFF) continue;
            if (w > 0xFFFFFF) return std::nullopt;
            out = PutHex(out, w, 6);
            *out++ = ':';
            out = PutByte(out, at(2 * w + 1));
            out = PutByte(out, at(2 * w));
            out = PutText(out, "\r\n");
        }
        return text.Take();
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(last) + 1;
    TextBuffer text(bytes * (4 + 1 + 2 + 2));
    char*& out = text.End();
    for (std::uint64_t a = 0; a < bytes; ++a) {
        if (values[a] == 0xFF) continue;
        if (a > 0xFFFF) return std::nullopt;
        out = PutHex(out, a, 4);
        *out++ = ':';
        out = PutByte(out, values[a]);
        out = PutText(out, "\r\n");
    }
    return text.Take();
}

}  // namespace telvari
