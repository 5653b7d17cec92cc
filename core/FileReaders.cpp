#include <algorithm>
#include <cstring>

#include "core/FileLoader.h"
#include "core/RecordDecoders.h"
#include "core/RecordText.h"

namespace telvari {

using namespace record;

namespace {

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
        // The 16 bytes a record that most tools write holds go in one move.
        if (stored == 16)
            std::memcpy(values_.data() + address, bytes, 16);
        else if (stored != 0)
            std::copy_n(bytes, stored, values_.data() + address);
        return stored == count;
    }

private:
    std::span<std::uint8_t> values_;
};

// Reads the records into the image up to the one that ends the file, checking
// each line as detection does: nothing when a line is no valid record of the
// format, or there is no record at all, and the image is then cleared again.
// `place` gives where a record's data go, or nothing when it stores none (it
// may be a base for the records after it); it fails the reading with -1 by
// setting `read`. `agrees` judges a record against those before it, as
// detection does. Once a record does not fit, the rest is only checked.
template <class Format, class Place, class Agrees>
std::optional<int> ReadRecords(THexList& image, TLineCursor& lines, Place place, Agrees agrees) {
    Target target(image);
    int read = 0;
    bool anyRecord = false;
    bool broken = false;
    bool stored = false;
    TRecordBytes bytes;
    TRecord record;
    TRecordCheck check = TRecordCheck::Malformed;
    lines.Rewind();
    ForEachRecord<Format>(lines, bytes, record, check, [&](std::string_view line) {
        if (line.empty()) return true;
        if (check != TRecordCheck::Valid || !agrees(record)) {
            broken = true;
            return false;
        }
        anyRecord = true;
        if (record.ends) return false;
        if (read != 0) return true;
        if (const std::optional<std::uint64_t> address = place(record, read)) {
            stored = true;
            if (!target.StoreDecoded(record.data, record.count, *address)) read = -1;
        }
        return true;
    });
    if (broken) {
        // Most files of other formats fail on their first line, before any store.
        if (stored) image.Clear();
        return std::nullopt;
    }
    if (!anyRecord) return std::nullopt;
    return read;
}

template <class Format, class Place>
std::optional<int> ReadRecords(THexList& image, TLineCursor& lines, Place place) {
    return ReadRecords<Format>(image, lines, place, [](const TRecord&) { return true; });
}

std::optional<int> ReadIntelRecords(THexList& image, TLineCursor& lines) {
    std::uint64_t segmentBase = 0;
    std::uint64_t linearBase = 0;
    std::uint64_t base = 0;
    return ReadRecords<TIntelRecords>(
        image, lines, [&](const TRecord& record, int& read) -> std::optional<std::uint64_t> {
            if (record.type == 0x00) return base + record.address;
            if (record.type == 0x02 || record.type == 0x04) {
                if (record.count < 2)
                    read = -1;
                else
                    (record.type == 0x02 ? segmentBase : linearBase) = record.data[0] << 8 | record.data[1];
                base = linearBase * 0x10000 + segmentBase * 16;
            }
            return std::nullopt;
        });
}

std::optional<int> ReadMotorolaRecords(THexList& image, TLineCursor& lines) {
    // S0 is a header and S5 and S6 are record counts.
    TMotorolaDataCount count;
    return ReadRecords<TMotorolaRecords>(
        image, lines,
        [](const TRecord& record, int&) {
            return record.type >= 1 && record.type <= 3 ? std::optional(record.address) : std::nullopt;
        },
        [&](const TRecord& record) { return count.Agrees(record); });
}

std::optional<int> ReadExtTektronixRecords(THexList& image, TLineCursor& lines) {
    return ReadRecords<TExtTektronixRecords>(image, lines, [](const TRecord& record, int&) {
        return record.type == 6 ? std::optional(record.address) : std::nullopt;
    });
}

std::optional<int> ReadTektronixRecords(THexList& image, TLineCursor& lines) {
    return ReadRecords<TTektronixRecords>(
        image, lines, [](const TRecord& record, int&) { return std::optional(record.address); });
}

// Reads the lines as the detector checks them: every line but blank ones of
// the given length (0: the length of the first), nothing otherwise and the
// image cleared again. Once a line does not fit, the rest is only checked.
std::optional<int> ReadAtmelGenericLines(THexList& image, TLineCursor& lines, std::size_t length) {
    Target target(image);
    int read = 0;
    bool broken = false;
    bool stored = false;
    bool valid = false;
    TAtmelGenericLine decoded;
    lines.Rewind();
    ForEachJudgedLine(
        lines, [&](std::string_view) { return length; },
        [&](std::string_view text) {
            const std::size_t given = DecodeAtmelGenericLine(text, decoded);
            valid = given != 0 && (length == 0 || given == length);
            return valid;
        },
        [&](std::string_view line) {
            if (line.empty()) return true;
            if (!valid) {
                broken = true;
                return false;
            }
            length = line.size();
            if (read != 0) return true;
            stored = true;
            // A word's high byte goes to the odd address above the low one.
            const std::uint64_t address = decoded.address;
            const bool fits = length == AtmelGenericWide ? target.Store(2 * address + 1, decoded.bytes[0]) &&
                                                               target.Store(2 * address, decoded.bytes[1])
                                                         : target.Store(address, decoded.bytes[0]);
            if (!fits) read = -1;
            return true;
        });
    if (broken) {
        if (stored) image.Clear();
        return std::nullopt;
    }
    if (length == 0) return std::nullopt;
    return read;
}

std::optional<int> ReadAtmelBSTLines(THexList& image, TLineCursor& lines) {
    Target target(image);
    std::uint64_t address = 0;
    int read = 0;
    bool valid = false;
    std::uint8_t byte = 0;
    lines.Rewind();
    ForEachJudgedLine(
        lines, [](std::string_view) { return AtmelBSTLength; },
        [&](std::string_view text) { return valid = DecodeAtmelBSTLine(text, byte); },
        [&](std::string_view) {
            if (!valid) return false;
            if (read == 0 && !target.Store(address, byte)) read = -1;
            ++address;
            return true;
        });
    if (!valid) {
        if (address != 0) image.Clear();
        return std::nullopt;
    }
    return read;
}

}  // namespace

std::optional<int> TFileLoader::ReadFormat(THexList& image, TLineCursor& lines, int type) {
    switch (type) {
    case ftIntelHex8:
    case ftIntelHex16:
    case ftIntelHex32:
        // Detection took every record, so the checking readers read them alike.
        return ReadIntelRecords(image, lines);
    case ftMotorolaS1:
    case ftMotorolaS2:
    case ftMotorolaS3:
        return ReadMotorolaRecords(image, lines);
    case ftExtTektronix:
        return ReadExtTektronixRecords(image, lines);
    case ftTektronix:
        return ReadTektronixRecords(image, lines);
    case ftAtmelGeneric16:
    case ftAtmelGeneric8:
        // Detection gave the code by the length of the lines.
        return ReadAtmelGenericLines(image, lines, 0);
    case ftAtmelBST:
        return ReadAtmelBSTLines(image, lines);
    default:
        return std::nullopt;
    }
}

int TFileLoader::ReadLines(THexList& image, TLineCursor& lines, int type) {
    image.Clear();
    // No lines, or no text format takes them: nothing was loaded.
    return ReadFormat(image, lines, type).value_or(-1);
}

namespace {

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
    return ReadAtmelGenericLines(image, cursor, wide ? AtmelGenericWide : AtmelGenericNarrow).value_or(-1);
}
int TFileLoader::ReadAtmelBST(THexList& image, TLineSpan lines) { return ReadSpan(image, lines, ReadAtmelBSTLines); }

}  // namespace telvari
