#include <algorithm>
#include <cstring>

#include "core/FileLoader.h"
#include "core/RecordDecoders.h"
#include "core/RecordText.h"

namespace telvari {

using namespace record;

namespace {

// Where a reader's bytes go: into a cleared image, written directly.
// Addresses are 64-bit so that no record arithmetic wraps into the image.
class TStore {
public:
    explicit TStore(THexList& image)
        : image_(image), values_(image.GetSize() == 0 ? std::span<std::uint8_t>() : image.GetValuePointer(0)) {}

    bool Fits(std::uint64_t address) const { return address < values_.size(); }

    bool Store(std::uint64_t address, std::uint8_t value) {
        if (!Fits(address)) return false;
        values_[address] = value;
        stored_ = true;
        return true;
    }

    // Copies `count` bytes to consecutive addresses, as many as fit; false
    // when not all of them did.
    bool Store(const std::uint8_t* bytes, std::uint64_t count, std::uint64_t address) {
        const std::uint64_t room = Fits(address) ? values_.size() - address : 0;
        const std::uint64_t stored = count < room ? count : room;
        // The 16 bytes a record that most tools write holds go in one move.
        if (stored == 16)
            std::memcpy(values_.data() + address, bytes, 16);
        else if (stored != 0)
            std::copy_n(bytes, stored, values_.data() + address);
        stored_ = stored_ || stored != 0;
        return stored == count;
    }

    // The lines are no file of the format: the image is cleared again. Most
    // files of other formats fail on their first line, before any store.
    void Undo() {
        if (stored_) image_.Clear();
    }

private:
    THexList& image_;
    std::span<std::uint8_t> values_;
    bool stored_ = false;
};

bool AllErased(const std::uint8_t* bytes, std::uint64_t count) {
    // Every byte is 0xFF when the first is and each equals the next.
    return count == 0 || (bytes[0] == 0xFF && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

// Where a reader's bytes go when the image holds data: nowhere. What would be
// stored is held against what the image holds, which stays as it is. Reading
// the file into the image cleared would leave exactly what it holds when the
// stores ascend without overlapping, each finds its bytes there and every
// byte between and after them is erased: a reload of an unchanged file.
class TCompare {
public:
    explicit TCompare(const THexList& image) : values_(image.Values()) {}

    bool Fits(std::uint64_t address) const { return address < values_.size(); }

    bool Store(std::uint64_t address, std::uint8_t value) { return Store(&value, 1, address); }

    // As TStore's Store. A store that does not fit leaves part of the bytes,
    // which is not compared.
    bool Store(const std::uint8_t* bytes, std::uint64_t count, std::uint64_t address) {
        if (count == 0) return true;
        if (!Fits(address) || values_.size() - address < count) {
            held_ = false;
            return false;
        }
        held_ = held_ && address >= next_ && AllErased(values_.data() + next_, address - next_) &&
                std::memcmp(values_.data() + address, bytes, count) == 0;
        next_ = address + count;
        return true;
    }

    void Undo() {}

    // Once every line was read.
    bool Held() const { return held_ && AllErased(values_.data() + next_, values_.size() - next_); }

private:
    std::span<const std::uint8_t> values_;
    std::uint64_t next_ = 0;
    bool held_ = true;
};

// Reads the records into the target up to the one that ends the file, checking
// each line as detection does: nothing when a line is no valid record of the
// format, a data record follows the end, or there is no record at all, and the
// target is then undone.
// `place` gives where a record's data go, or nothing when it stores none (it
// may be a base for the records after it); it fails the reading with -1 by
// setting `read`. `agrees` judges a record against those before it, as
// detection does. Once a record does not fit, the rest is only checked.
template <class Format, class Target, class Place, class Agrees>
std::optional<int> ReadRecords(Target& target, TLineCursor& lines, Place place, Agrees agrees) {
    int read = 0;
    bool anyRecord = false;
    bool broken = false;
    bool ended = false;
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
        if (record.ends) {
            ended = true;
            return false;
        }
        if (read != 0) return true;
        if (const std::optional<std::uint64_t> address = place(record, read)) {
            if (!target.Store(record.data, record.count, *address)) read = -1;
        }
        return true;
    });
    if (broken || (ended && DataRecordAfterEnd<Format>(lines) != 0)) {
        target.Undo();
        return std::nullopt;
    }
    if (!anyRecord) return std::nullopt;
    return read;
}

template <class Format, class Target, class Place>
std::optional<int> ReadRecords(Target& target, TLineCursor& lines, Place place) {
    return ReadRecords<Format>(target, lines, place, [](const TRecord&) { return true; });
}

template <class Target>
std::optional<int> ReadIntelRecords(Target& target, TLineCursor& lines) {
    std::uint64_t segmentBase = 0;
    std::uint64_t linearBase = 0;
    std::uint64_t base = 0;
    return ReadRecords<TIntelRecords>(
        target, lines, [&](const TRecord& record, int& read) -> std::optional<std::uint64_t> {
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

template <class Target>
std::optional<int> ReadMotorolaRecords(Target& target, TLineCursor& lines) {
    // S0 is a header and S5 and S6 are record counts.
    TMotorolaDataCount count;
    return ReadRecords<TMotorolaRecords>(
        target, lines,
        [](const TRecord& record, int&) {
            return record.type >= 1 && record.type <= 3 ? std::optional(record.address) : std::nullopt;
        },
        [&](const TRecord& record) { return count.Agrees(record); });
}

template <class Target>
std::optional<int> ReadExtTektronixRecords(Target& target, TLineCursor& lines) {
    return ReadRecords<TExtTektronixRecords>(target, lines, [](const TRecord& record, int&) {
        return record.type == 6 ? std::optional(record.address) : std::nullopt;
    });
}

template <class Target>
std::optional<int> ReadTektronixRecords(Target& target, TLineCursor& lines) {
    return ReadRecords<TTektronixRecords>(
        target, lines, [](const TRecord& record, int&) { return std::optional(record.address); });
}

// Reads the lines as the detector checks them: every line but blank ones of
// the given length (0: the length of the first), nothing otherwise and the
// target undone. Once a line does not fit, the rest is only checked.
template <class Target>
std::optional<int> ReadAtmelGenericLines(Target& target, TLineCursor& lines, std::size_t length) {
    int read = 0;
    bool broken = false;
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
            // A word's high byte goes to the odd address above the low one;
            // when that one is beyond the image, the low byte is not stored.
            const std::uint64_t address = decoded.address;
            const bool fits = length == AtmelGenericWide ? target.Fits(2 * address + 1) &&
                                                               target.Store(2 * address, decoded.bytes[1]) &&
                                                               target.Store(2 * address + 1, decoded.bytes[0])
                                                         : target.Store(address, decoded.bytes[0]);
            if (!fits) read = -1;
            return true;
        });
    if (broken) {
        target.Undo();
        return std::nullopt;
    }
    // Blank lines alone are lines of no data, as detection takes them.
    if (length == 0 && lines.Empty()) return std::nullopt;
    return read;
}

template <class Target>
std::optional<int> ReadAtmelBSTLines(Target& target, TLineCursor& lines) {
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
        target.Undo();
        return std::nullopt;
    }
    return read;
}

// The checked reader of a detected type into the target.
template <class Target>
std::optional<int> ReadFormatInto(Target& target, TLineCursor& lines, int type) {
    switch (type) {
    case ftIntelHex8:
    case ftIntelHex16:
    case ftIntelHex32:
        // Detection took every record, so the checking readers read them alike.
        return ReadIntelRecords(target, lines);
    case ftMotorolaS1:
    case ftMotorolaS2:
    case ftMotorolaS3:
        return ReadMotorolaRecords(target, lines);
    case ftExtTektronix:
        return ReadExtTektronixRecords(target, lines);
    case ftTektronix:
        return ReadTektronixRecords(target, lines);
    case ftAtmelGeneric16:
    case ftAtmelGeneric8:
        // Detection gave the code by the length of the lines.
        return ReadAtmelGenericLines(target, lines, 0);
    case ftAtmelBST:
        return ReadAtmelBSTLines(target, lines);
    default:
        return std::nullopt;
    }
}

}  // namespace

std::optional<int> TFileLoader::ReadFormat(THexList& image, TLineCursor& lines, int type) {
    TStore target(image);
    return ReadFormatInto(target, lines, type);
}

std::optional<int> TFileLoader::CompareFormat(const THexList& image, TLineCursor& lines, int type, bool& held) {
    TCompare target(image);
    const std::optional<int> read = ReadFormatInto(target, lines, type);
    held = read && target.Held();
    return read;
}

int TFileLoader::ReadLines(THexList& image, TLineCursor& lines, int type) {
    image.Clear();
    // No lines, or no text format takes them: nothing was loaded.
    return ReadFormat(image, lines, type).value_or(-1);
}

namespace {

template <std::optional<int> (*Read)(TStore&, TLineCursor&)>
int ReadSpan(THexList& image, TLineSpan lines) {
    TStore target(image);
    TLineCursor cursor(lines);
    return Read(target, cursor).value_or(-1);
}

}  // namespace

int TFileLoader::ReadIntelHex(THexList& image, TLineSpan lines) {
    return ReadSpan<ReadIntelRecords<TStore>>(image, lines);
}
int TFileLoader::ReadMotorola(THexList& image, TLineSpan lines) {
    return ReadSpan<ReadMotorolaRecords<TStore>>(image, lines);
}
int TFileLoader::ReadExtTektronix(THexList& image, TLineSpan lines) {
    return ReadSpan<ReadExtTektronixRecords<TStore>>(image, lines);
}
int TFileLoader::ReadTektronix(THexList& image, TLineSpan lines) {
    return ReadSpan<ReadTektronixRecords<TStore>>(image, lines);
}
int TFileLoader::ReadAtmelGeneric(THexList& image, TLineSpan lines, bool wide) {
    TStore target(image);
    TLineCursor cursor(lines);
    return ReadAtmelGenericLines(target, cursor, wide ? AtmelGenericWide : AtmelGenericNarrow).value_or(-1);
}
int TFileLoader::ReadAtmelBST(THexList& image, TLineSpan lines) {
    return ReadSpan<ReadAtmelBSTLines<TStore>>(image, lines);
}

}  // namespace telvari
