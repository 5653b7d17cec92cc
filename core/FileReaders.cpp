#include <algorithm>

#include "core/FileLoader.h"
#include "core/RecordDecoders.h"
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

    bool Has(std::size_t pos, std::size_t digits) const { return pos <= text_.size() && digits <= text_.size() - pos; }
    std::uint64_t Hex(std::size_t pos, std::size_t digits) const { return HexValue(text_.substr(pos, digits)); }
    std::uint8_t Byte(std::size_t pos) const { return ByteAt(text_, pos); }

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

// Reads the records into the image up to the one that ends the file, checking
// each line as detection does: nothing when a line is no valid record of the
// format, or there is no record at all, and the image is then cleared again.
// `place` gives where a record's data go, or nothing when it stores none (it
// may be a base for the records after it); it fails the reading with -1 by
// setting `read`. `agrees` judges a record against those before it, as
// detection does. Once a record does not fit, the rest is only checked.
template <TRecordCheck (*Decode)(std::string_view, TRecordBytes&, TRecord&), class Place, class Agrees>
std::optional<int> ReadRecords(THexList& image, TLineCursor& lines, Place place, Agrees agrees) {
    Target target(image);
    int read = 0;
    bool anyRecord = false;
    bool stored = false;
    TRecordBytes bytes;
    TRecord record;
    lines.Rewind();
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        if (Decode(line, bytes, record) != TRecordCheck::Valid || !agrees(record)) {
            // Most files of other formats fail on their first line, before any store.
            if (stored) image.Clear();
            return std::nullopt;
        }
        anyRecord = true;
        if (record.ends) return read;
        if (read != 0) continue;
        if (const std::optional<std::uint64_t> address = place(record, read)) {
            stored = true;
            if (!target.StoreDecoded(record.data, record.count, *address)) read = -1;
        }
    }
    if (!anyRecord) return std::nullopt;
    return read;
}

template <TRecordCheck (*Decode)(std::string_view, TRecordBytes&, TRecord&), class Place>
std::optional<int> ReadRecords(THexList& image, TLineCursor& lines, Place place) {
    return ReadRecords<Decode>(image, lines, place, [](const TRecord&) { return true; });
}

std::optional<int> ReadIntelRecords(THexList& image, TLineCursor& lines) {
    std::uint64_t segmentBase = 0;
    std::uint64_t linearBase = 0;
    return ReadRecords<DecodeIntelRecord>(
        image, lines, [&](const TRecord& record, int& read) -> std::optional<std::uint64_t> {
            if (record.type == 0x00) return linearBase * 0x10000 + segmentBase * 16 + record.address;
            if (record.type == 0x02 || record.type == 0x04) {
                if (record.count < 2)
                    read = -1;
                else
                    (record.type == 0x02 ? segmentBase : linearBase) = record.data[0] << 8 | record.data[1];
            }
            return std::nullopt;
        });
}

std::optional<int> ReadMotorolaRecords(THexList& image, TLineCursor& lines) {
    // S0 is a header and S5 and S6 are record counts.
    TMotorolaDataCount count;
    return ReadRecords<DecodeMotorolaRecord>(
        image, lines,
        [](const TRecord& record, int&) {
            return record.type >= 1 && record.type <= 3 ? std::optional(record.address) : std::nullopt;
        },
        [&](const TRecord& record) { return count.Agrees(record); });
}

std::optional<int> ReadExtTektronixRecords(THexList& image, TLineCursor& lines) {
    return ReadRecords<DecodeExtTektronixRecord>(image, lines, [](const TRecord& record, int&) {
        return record.type == 6 ? std::optional(record.address) : std::nullopt;
    });
}

std::optional<int> ReadTektronixRecords(THexList& image, TLineCursor& lines) {
    return ReadRecords<DecodeTektronixRecord>(
        image, lines, [](const TRecord& record, int&) { return std::optional(record.address); });
}

}  // namespace

std::optional<int> TFileLoader::ReadCheckedIntelHex(THexList& image, TLineCursor& lines) {
    return ReadIntelRecords(image, lines);
}

int TFileLoader::ReadLines(THexList& image, TLineCursor& lines, int type) {
    image.Clear();
    switch (type) {
    case ftIntelHex8:
    case ftIntelHex16:
    case ftIntelHex32:
        // Detection took every record, so the checking readers read them alike.
        return ReadIntelRecords(image, lines).value_or(-1);
    case ftMotorolaS1:
    case ftMotorolaS2:
    case ftMotorolaS3:
        return ReadMotorolaRecords(image, lines).value_or(-1);
    case ftExtTektronix:
        return ReadExtTektronixRecords(image, lines).value_or(-1);
    case ftTektronix:
        return ReadTektronixRecords(image, lines).value_or(-1);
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

int ReadSpan(THexList& image, TLineSpan lines, std::optional<int> (*read)(THexList&, TLineCursor&)) {
    TLineCursor cursor(lines);
    return read(image, cursor).value_or(-1);
}

}  // namespace

int TFileLoader::ReadIntelHex(THexList& image, TLineSpan lines) { return ReadSpan(image, lines, ReadIntelRecords); }
int TFileLoader::ReadMotorola(THexList& image, TLineSpan lines) { return ReadSpan(image, lines, ReadMotorolaRecords); }
int TFileLoader::ReadExtTektronix(THexList& image, TLineSpan lines) {
    return ReadSpan(image, lines, ReadExtTektronixRecords);
}
int TFileLoader::ReadTektronix(THexList& image, TLineSpan lines) {
    return ReadSpan(image, lines, ReadTektronixRecords);
}
int TFileLoader::ReadAtmelGeneric(THexList& image, TLineSpan lines, bool wide) {
    TLineCursor cursor(lines);
    return ReadAtmelGenericLines(image, cursor, wide);
}
int TFileLoader::ReadAtmelBST(THexList& image, TLineSpan lines) { return ReadSpan(image, lines, ReadAtmelBSTLines); }

}  // namespace telvari
