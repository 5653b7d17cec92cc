#include <algorithm>

#include "core/FileLoader.h"
#include "core/RecordText.h"
#include "core/TextHelpers.h"

namespace telvari {

using namespace record;

namespace {

// Records are read field by field in place; digits of either case count. A
// field that runs past the line's end means the record is not what its counts
// claim.
class Record {
public:
    explicit Record(std::string_view line) : text_(line) {}

    std::size_t Size() const { return text_.size(); }
    bool Has(std::size_t pos, std::size_t digits) const { return pos <= text_.size() && digits <= text_.size() - pos; }
    std::uint64_t Hex(std::size_t pos, std::size_t digits) const { return HexValue(text_.substr(pos, digits)); }
    std::uint8_t Byte(std::size_t pos) const { return ByteAt(text_, pos); }
    char At(std::size_t pos) const { return text_[pos]; }

private:
    std::string_view text_;
};

// The image's bytes, written directly: the readers store every byte of a file.
class Target {
public:
    explicit Target(THexList& image)
        : values_(image.GetSize() == 0 ? std::span<std::uint8_t>() : image.GetValuePointer(0)) {}

    // Addresses are 64-bit so that no record arithmetic wraps into the image.
    bool Store(std::uint64_t address, std::uint8_t value) {
        if (address >= values_.size()) return false;
        values_[address] = value;
        return true;
    }

    // Copies `count` byte pairs starting at `pos` to consecutive addresses, as
    // many as fit; false when not all of them did.
    bool StoreBytes(const Record& r, std::size_t pos, std::uint64_t count, std::uint64_t address) {
        const std::uint64_t room = address < values_.size() ? values_.size() - address : 0;
        const std::uint64_t stored = count < room ? count : room;
        std::uint8_t* out = values_.data() + (stored != 0 ? address : 0);
        for (std::uint64_t i = 0; i < stored; ++i) out[i] = r.Byte(pos + 2 * i);
        return stored == count;
    }

    // Copies `count` decoded bytes to consecutive addresses, as many as fit;
    // false when not all of them did.
    bool StoreDecoded(const std::uint8_t* bytes, std::uint64_t count, std::uint64_t address) {
        const std::uint64_t room = address < values_.size() ? values_.size() - address : 0;
        const std::uint64_t stored = count < room ? count : room;
        if (stored != 0) std::copy_n(bytes, stored, values_.data() + address);
        return stored == count;
    }

private:
    std::span<std::uint8_t> values_;
};

int ReadMotorolaLines(THexList& image, TLineCursor& lines) {
    Target target(image);
    lines.Rewind();
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        const Record r(line);
        if (!r.Has(0, 4)) return -1;
        const char type = r.At(1);
        if (type == '7' || type == '8' || type == '9') return 0;
        if (type != '1' && type != '2' && type != '3') continue;
        const std::uint64_t addressBytes = static_cast<std::uint64_t>(type - '0') + 1;
        const std::uint64_t count = r.Byte(2);
        if (count < addressBytes + 1 || !r.Has(4, 2 * count)) return -1;
        const std::uint64_t address = r.Hex(4, 2 * addressBytes);
        if (!target.StoreBytes(r, 4 + 2 * addressBytes, count - addressBytes - 1, address)) return -1;
    }
    return 0;
}

int ReadExtTektronixLines(THexList& image, TLineCursor& lines) {
    Target target(image);
    lines.Rewind();
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        const Record r(line);
        if (!r.Has(0, 4)) return -1;
        if (r.At(3) == '8') return 0;
        if (r.At(3) != '6') continue;
        if (!r.Has(6, 1)) return -1;
        const std::size_t addressDigits = DigitValue(r.At(6));
        if (!r.Has(7, addressDigits)) return -1;
        const std::size_t data = 7 + addressDigits;
        if (!target.StoreBytes(r, data, (r.Size() - data) / 2, r.Hex(7, addressDigits))) return -1;
    }
    return 0;
}

int ReadTektronixLines(THexList& image, TLineCursor& lines) {
    Target target(image);
    lines.Rewind();
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        const Record r(line);
        if (!r.Has(1, 6)) return -1;
        const std::uint64_t count = r.Byte(5);
        if (count == 0) return 0;
        if (!r.Has(9, 2 * count)) return -1;
        if (!target.StoreBytes(r, 9, count, r.Hex(1, 4))) return -1;
    }
    return 0;
}

int ReadAtmelGenericLines(THexList& image, TLineCursor& lines, bool wide) {
    Target target(image);
    lines.Rewind();
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        const Record r(line);
        if (wide) {
            if (!r.Has(0, 11)) return -1;
            const std::uint64_t word = r.Hex(0, 6);
            if (!target.Store(2 * word + 1, r.Byte(7)) || !target.Store(2 * word, r.Byte(9))) return -1;
        } else {
            if (!r.Has(0, 7)) return -1;
            if (!target.Store(r.Hex(0, 4), r.Byte(5))) return -1;
        }
    }
    return 0;
}

int ReadAtmelBSTLines(THexList& image, TLineCursor& lines) {
    Target target(image);
    std::uint64_t address = 0;
    lines.Rewind();
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        if (!target.Store(address++, BinStrToByte(line))) return -1;
    }
    return 0;
}

}  // namespace

std::optional<int> TFileLoader::ReadCheckedIntelHex(THexList& image, TLineCursor& lines) {
    Target target(image);
    std::uint64_t segmentBase = 0;
    std::uint64_t linearBase = 0;
    // The reader's result; once a record does not fit, the rest is only checked.
    int read = 0;
    bool anyRecord = false;
    bool stored = false;
    TIntelBytes bytes;
    lines.Rewind();
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        if (DecodeIntelRecord(line, bytes) != TIntelRecord::Valid) {
            // Most files of other formats fail on their first line, before any store.
            if (stored) image.Clear();
            return std::nullopt;
        }
        const unsigned count = bytes[0];
        const unsigned type = bytes[3];
        anyRecord = true;
        if (type == 0x01) return read;
        if (read != 0) continue;
        const std::uint64_t offset = (bytes[1] << 8) | bytes[2];
        if (type == 0x00) {
            stored = true;
            if (!target.StoreDecoded(bytes.data() + 4, count, linearBase * 0x10000 + segmentBase * 16 + offset))
                read = -1;
        } else if (type == 0x02 || type == 0x04) {
            if (count < 2)
                read = -1;
            else
                (type == 0x02 ? segmentBase : linearBase) = (bytes[4] << 8) | bytes[5];
        }
    }
    if (!anyRecord) return std::nullopt;
    return read;
}

int TFileLoader::ReadLines(THexList& image, TLineCursor& lines, int type) {
    image.Clear();
    switch (type) {
    case ftIntelHex8:
    case ftIntelHex16:
    case ftIntelHex32:
        // Detection took every record, so the checking reader reads them alike.
        return ReadCheckedIntelHex(image, lines).value_or(-1);
    case ftMotorolaS1:
    case ftMotorolaS2:
    case ftMotorolaS3:
        return ReadMotorolaLines(image, lines);
    case ftExtTektronix:
        return ReadExtTektronixLines(image, lines);
    case ftTektronix:
        return ReadTektronixLines(image, lines);
    case ftAtmelGeneric16:
        return ReadAtmelGenericLines(image, lines, true);
    case ftAtmelGeneric8:
        return ReadAtmelGenericLines(image, lines, false);
    case ftAtmelBST:
        return ReadAtmelBSTLines(image, lines);
    default:
        // No lines, or no text format takes them: nothing was loaded.
        return -1;
    }
}

namespace {

int ReadSpan(THexList& image, TLineSpan lines, int (*read)(THexList&, TLineCursor&)) {
    TLineCursor cursor(lines);
    return read(image, cursor);
}

}  // namespace

int TFileLoader::ReadIntelHex(THexList& image, TLineSpan lines) {
    TLineCursor cursor(lines);
    return ReadCheckedIntelHex(image, cursor).value_or(-1);
}
int TFileLoader::ReadMotorola(THexList& image, TLineSpan lines) { return ReadSpan(image, lines, ReadMotorolaLines); }
int TFileLoader::ReadExtTektronix(THexList& image, TLineSpan lines) {
    return ReadSpan(image, lines, ReadExtTektronixLines);
}
int TFileLoader::ReadTektronix(THexList& image, TLineSpan lines) { return ReadSpan(image, lines, ReadTektronixLines); }
int TFileLoader::ReadAtmelGeneric(THexList& image, TLineSpan lines, bool wide) {
    TLineCursor cursor(lines);
    return ReadAtmelGenericLines(image, cursor, wide);
}
int TFileLoader::ReadAtmelBST(THexList& image, TLineSpan lines) { return ReadSpan(image, lines, ReadAtmelBSTLines); }

}  // namespace telvari
