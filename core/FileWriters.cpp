#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "core/AtomicFile.h"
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

// A file's text handed on in pieces through one fixed buffer, so that a file of
// any size costs the buffer alone. Each record is written through a pointer
// into room reserved for the longest record: no character is appended one at a
// time. The buffer comes from the heap, where the memory of a load's buffer is
// found again: a page of memory costs far more the first time it is touched
// than a few more writes do.
class TChunkWriter {
public:
    explicit TChunkWriter(const TContentSink& sink) : sink_(sink), buffer_(new char[Capacity]) {}

    // Room for `size` characters; Advance takes what was written into it.
    char* Room(std::size_t size) {
        if (Capacity - used_ < size) Flush();
        return buffer_.get() + used_;
    }
    void Advance(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
    void Line(std::string_view line) {
        char* out = Room(line.size() + 2);
        out = PutText(out, line);
        Advance(PutText(out, "\r\n"));
    }
    void Flush() {
        if (used_ != 0) sink_(std::string_view(buffer_.get(), used_));
        used_ = 0;
    }

private:
    static constexpr std::size_t Capacity = 32 * 1024;
    const TContentSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

bool IsErased(const std::uint8_t* line16) {
    std::uint64_t words[2];
    std::memcpy(words, line16, sizeof words);
    return (words[0] & words[1]) == ~std::uint64_t{0};
}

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
        // A whole erased line, common between a linker's sections, is seen at once.
        if (end - start == 16 && IsErased(values.data() + start)) end = start;
        while (end > start && values[end - 1] == 0xFF) --end;
        if (!emit(k, start, values.subspan(start, end - start))) return false;
    }
    return true;
}

// Writes the data bytes as digit pairs and gives the sum that the format's
// checksum takes, on the way.
template <TSum Sum>
unsigned PutBytes(char*& out, std::span<const std::uint8_t> data) {
    unsigned sum = 0;
    for (std::uint8_t b : data) {
        out = PutByte(out, b);
        sum += Sum == TSum::Bytes ? b : (b >> 4) + (b & 0xFu);
    }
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
    out = PutByte(out, static_cast<std::uint8_t>(offset >> 8));
    out = PutByte(out, static_cast<std::uint8_t>(offset));
    out = PutByte(out, static_cast<std::uint8_t>(type));
    sum += PutBytes<TSum::Bytes>(out, data);
    out = PutByte(out, static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    out = PutText(out, "\r\n");
}

// The longest line of each writer, line break included.
constexpr std::size_t IntelLine = 1 + 2 + 4 + 2 + 32 + 2 + 2;
constexpr std::size_t MotorolaLine = 2 + 2 + 6 + 32 + 2 + 2;
constexpr std::size_t ExtTektronixLine = 1 + 2 + 1 + 2 + 1 + 5 + 32 + 2;
constexpr std::size_t TektronixLine = 1 + 4 + 2 + 2 + 32 + 2 + 2;


// Each writer hands its text to the writer it is given; false when the format's
// address field cannot hold the image's data.
bool WriteIntelHexTo(const THexList& image, TChunkWriter& text) {
    if (LastAddress(image) > 0xFFFF) text.Line(":020000040000FA");
    ForEachLine(image, [&](std::uint64_t k, std::uint64_t start, std::span<const std::uint8_t> data) {
        char* out = text.Room(2 * IntelLine);
        if (k > 4095 && k % 4096 == 0) {
            const std::uint8_t page[2] = {static_cast<std::uint8_t>(k / 4096 >> 8),
                                          static_cast<std::uint8_t>(k / 4096)};
            PutIntelRecord(out, 0x04, 0, page);
        }
        if (!data.empty()) PutIntelRecord(out, 0x00, static_cast<unsigned>(start & 0xFFFF), data);
        text.Advance(out);
        return true;
    });
    text.Line(":00000001FF");
    return true;
}

bool WriteMotorolaTo(const THexList& image, TChunkWriter& text) {
    const bool fits = ForEachLine(image, [&](std::uint64_t, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (data.empty()) return true;
        if (start > 0xFFFFFF) return false;
        char* out = text.Room(MotorolaLine);
        const int addressBytes = start < 0x10000 ? 2 : 3;
        const unsigned count = static_cast<unsigned>(data.size()) + static_cast<unsigned>(addressBytes) + 1;
        unsigned sum = count;
        for (int i = 0; i < addressBytes; ++i) sum += static_cast<unsigned>(start >> (8 * i)) & 0xFF;
        out = PutText(out, addressBytes == 2 ? "S1" : "S2");
        out = PutByte(out, static_cast<std::uint8_t>(count));
        out = PutHex(out, start, 2 * addressBytes);
        sum += PutBytes<TSum::Bytes>(out, data);
        out = PutByte(out, static_cast<std::uint8_t>(~sum));
        text.Advance(PutText(out, "\r\n"));
        return true;
    });
    if (!fits) return false;
    text.Line("S9030000FC");
    return true;
}

bool WriteExtTektronixTo(const THexList& image, TChunkWriter& text) {
    const bool fits = ForEachLine(image, [&](std::uint64_t, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (data.empty()) return true;
        if (start > 0xFFFFF) return false;
        char* out = text.Room(ExtTektronixLine);
        const unsigned length = 11 + 2 * static_cast<unsigned>(data.size());
        *out++ = '%';
        out = PutByte(out, static_cast<std::uint8_t>(length));
        *out++ = '6';
        // The checksum, which counts the data after it, is written last.
        char* const checksum = out;
        out += 2;
        *out++ = '5';
        out = PutHex(out, start, 5);
        const unsigned dataSum = PutBytes<TSum::Digits>(out, data);
        PutByte(checksum, static_cast<std::uint8_t>(DigitSum(length, 2) + 6 + 5 + DigitSum(start, 5) + dataSum));
        text.Advance(PutText(out, "\r\n"));
        return true;
    });
    if (!fits) return false;
    text.Line("%0E81E800000000");
    return true;
}

bool WriteTektronixTo(const THexList& image, TChunkWriter& text) {
    const bool fits = ForEachLine(image, [&](std::uint64_t, std::uint64_t start, std::span<const std::uint8_t> data) {
        if (data.empty()) return true;
        if (start > 0xFFFF) return false;
        char* out = text.Room(TektronixLine);
        *out++ = '/';
        out = PutHex(out, start, 4);
        out = PutByte(out, static_cast<std::uint8_t>(data.size()));
        out = PutByte(out, static_cast<std::uint8_t>(DigitSum(start, 4) + DigitSum(data.size(), 2)));
        const unsigned dataSum = PutBytes<TSum::Digits>(out, data);
        out = PutByte(out, static_cast<std::uint8_t>(dataSum));
        text.Advance(PutText(out, "\r\n"));
        return true;
    });
    if (!fits) return false;
    text.Line("/00000000");
    return true;
}

bool WriteAtmelGenericTo(const THexList& image, TChunkWriter& text, bool wide) {
    const auto values = image.Values();
    const std::int64_t last = LastAddress(image);
    if (last < 0) return true;
    const auto at = [&](std::uint64_t address) -> std::uint8_t {
        return address < values.size() ? values[address] : 0xFF;
    };
    if (wide) {
        const std::uint64_t words = static_cast<std::uint64_t>(last) / 2 + 1;
        for (std::uint64_t w = 0; w < words; ++w) {
            if (at(2 * w) == 0xFF && at(2 * w + 1) == 0xFF) continue;
            if (w > 0xFFFFFF) return false;
            char* out = text.Room(6 + 1 + 4 + 2);
            out = PutHex(out, w, 6);
            *out++ = ':';
            out = PutByte(out, at(2 * w + 1));
            out = PutByte(out, at(2 * w));
            text.Advance(PutText(out, "\r\n"));
        }
        return true;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(last) + 1;
    for (std::uint64_t a = 0; a < bytes; ++a) {
        if (values[a] == 0xFF) continue;
        if (a > 0xFFFF) return false;
        char* out = text.Room(4 + 1 + 2 + 2);
        out = PutHex(out, a, 4);
        *out++ = ':';
        out = PutByte(out, values[a]);
        text.Advance(PutText(out, "\r\n"));
    }
    return true;
}

using TWrite = std::function<bool(const THexList&, TChunkWriter&)>;

// The writer of a save format; none for binary and unknown codes.
TWrite WriterFor(int saveFormat) {
    switch (saveFormat) {
    case sfIntelHex:
    case sfIntelHexFull:
        return WriteIntelHexTo;
    case sfMotorola:
        return WriteMotorolaTo;
    case sfExtTektronix:
        return WriteExtTektronixTo;
    case sfTektronix:
        return WriteTektronixTo;
    case sfAtmelGeneric16:
        return [](const THexList& image, TChunkWriter& text) { return WriteAtmelGenericTo(image, text, true); };
    case sfAtmelGeneric8:
        return [](const THexList& image, TChunkWriter& text) { return WriteAtmelGenericTo(image, text, false); };
    default:
        return nullptr;
    }
}

std::optional<std::string> Text(const THexList& image, int saveFormat) {
    std::string text;
    const TContentSink sink = [&](std::string_view piece) { text.append(piece); };
    TChunkWriter writer(sink);
    if (!WriterFor(saveFormat)(image, writer)) return std::nullopt;
    writer.Flush();
    return text;
}

}  // namespace

std::optional<std::string> TFileLoader::WriteIntelHex(const THexList& image) { return Text(image, sfIntelHex); }
std::optional<std::string> TFileLoader::WriteMotorola(const THexList& image) { return Text(image, sfMotorola); }
std::optional<std::string> TFileLoader::WriteExtTektronix(const THexList& image) {
    return Text(image, sfExtTektronix);
}
std::optional<std::string> TFileLoader::WriteTektronix(const THexList& image) { return Text(image, sfTektronix); }
std::optional<std::string> TFileLoader::WriteAtmelGeneric(const THexList& image, bool wide) {
    return Text(image, wide ? sfAtmelGeneric16 : sfAtmelGeneric8);
}

int TFileLoader::SaveToFile(const std::string& fileName, THexList& image, int saveFormat) {
    if (saveFormat == sfBinary) return SaveBinary(fileName, image);
    const TWrite write = WriterFor(saveFormat);
    if (!write) return 1;
    try {
        const bool written = FillFileAtomically(fileName, [&](const TContentSink& sink) {
            TChunkWriter writer(sink);
            if (!write(image, writer)) return false;
            writer.Flush();
            return true;
        });
        return written ? 0 : 1;
    } catch (const EISPException&) {
        // The result code is how a save reports failure; the caller shows it.
        return 1;
    }
}

}  // namespace telvari
