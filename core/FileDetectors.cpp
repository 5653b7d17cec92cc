#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/FileLoader.h"
#include "core/RecordDecoders.h"
#include "core/RecordText.h"
#include "core/TextFile.h"

namespace telvari {

using namespace record;

namespace {

// What one line means to a detector.
enum class TLineCheck {
    Record,          // a record of the format: go on
    End,             // a record that ends the file
    Malformed,       // not a record of the format
    BadChecksum,     // a record of the format whose checksum does not match
    CountDisagrees,  // a record count that the records before it do not match
};

enum class TBreak { None, Malformed, BadChecksum, CountDisagrees, DataAfterEnd };

// A detector's verdict on a whole file: its code, or 0 and, when a line broke
// the format, that line and how; for a count that disagrees, what it counted
// and how many records the file held; the line of the record that ended the
// file, if one did.
struct TDetection {
    int code = 0;
    TBreak broken = TBreak::None;
    std::size_t badLine = 0;
    std::uint64_t counted = 0;
    std::uint64_t held = 0;
    std::optional<std::size_t> endLine;
};

// The code only ever rises: a file with a wider record kind anywhere needs the
// reader of that kind.
void Raise(int& code, int to) {
    if (code < to) code = to;
}

// Runs over the lines in order until a line ends or breaks the format:
// forEach(code, visit) calls visit(line, check) for each line and its check,
// which may set the code, until visit gives false.
template <class ForEach>
TDetection Detect(TLineCursor& lines, bool skipBlank, int code, ForEach forEach) {
    lines.Rewind();
    TDetection detection;
    std::size_t i = 0;
    forEach(code, [&](std::string_view line, TLineCheck check) {
        const std::size_t at = i++;
        if (skipBlank && line.empty()) return true;
        switch (check) {
        case TLineCheck::Record:
            return true;
        case TLineCheck::End:
            detection.endLine = at;
            return false;
        case TLineCheck::Malformed:
            detection.broken = TBreak::Malformed;
            break;
        case TLineCheck::BadChecksum:
            detection.broken = TBreak::BadChecksum;
            break;
        case TLineCheck::CountDisagrees:
            detection.broken = TBreak::CountDisagrees;
            break;
        }
        detection.badLine = at;
        return false;
    });
    if (detection.broken == TBreak::None) detection.code = code;
    return detection;
}

// Judges the lines of a format with checksums by the decoder that the readers
// use too, each record's kind setting the code, and after the end record the
// rest for data. `agrees` judges a record against those before it.
template <class Format, void (*Code)(const TRecord&, int&), class Agrees>
TDetection DetectRecords(TLineCursor& lines, Agrees agrees) {
    const TDetection detection = Detect(lines, true, 0, [&](int& code, auto visit) {
        TRecordBytes bytes;
        TRecord record;
        TRecordCheck decoded = TRecordCheck::Malformed;
        ForEachRecord<Format>(lines, bytes, record, decoded, [&](std::string_view line) {
            switch (decoded) {
            case TRecordCheck::Valid:
                break;
            case TRecordCheck::Malformed:
                return visit(line, TLineCheck::Malformed);
            case TRecordCheck::BadChecksum:
                return visit(line, TLineCheck::BadChecksum);
            }
            if (!agrees(record)) return visit(line, TLineCheck::CountDisagrees);
            Code(record, code);
            return visit(line, record.ends ? TLineCheck::End : TLineCheck::Record);
        });
    });
    if (!detection.endLine) return detection;
    const std::size_t after = DataRecordAfterEnd<Format>(lines);
    if (after == 0) return detection;
    TDetection broken = detection;
    broken.code = 0;
    broken.broken = TBreak::DataAfterEnd;
    broken.badLine = *detection.endLine + after;
    return broken;
}

void IntelCode(const TRecord& record, int& code) {
    switch (record.type) {
    case 0x00:
    case 0x01:
        Raise(code, 1);
        break;
    case 0x02:
        Raise(code, 2);
        break;
    default:
        code = 3;
        break;
    }
}

void MotorolaCode(const TRecord& record, int& code) {
    switch (record.type) {
    case 0:
    case 1:
    case 9:
        Raise(code, 4);
        break;
    case 2:
    case 8:
        Raise(code, 5);
        break;
    case 3:
    case 7:
        code = 6;
        break;
    default:
        // S5 and S6 are record counts, written by most tools; they store nothing.
        Raise(code, 4);
        break;
    }
}

void ExtTektronixCode(const TRecord&, int& code) { code = 7; }

void TektronixCode(const TRecord&, int& code) { code = 8; }

template <class Format, void (*Code)(const TRecord&, int&)>
TDetection DetectRecords(TLineCursor& lines) {
    return DetectRecords<Format, Code>(lines, [](const TRecord&) { return true; });
}

TDetection DetectMotorola(TLineCursor& lines) {
    TMotorolaDataCount count;
    TDetection detection = DetectRecords<TMotorolaRecords, MotorolaCode>(
        lines, [&](const TRecord& record) { return count.Agrees(record); });
    detection.counted = count.Counted();
    detection.held = count.Held();
    return detection;
}

// Every line has the length of the first, 11 characters or 7. A file of blank
// lines alone is one of 16-bit lines holding nothing, so that it loads nothing
// rather than its line breaks as a binary image.
TDetection DetectAtmelGeneric(TLineCursor& lines) {
    return Detect(lines, true, ftAtmelGeneric16, [&](int& code, auto visit) {
        std::size_t length = 0;
        bool same = false;
        ForEachJudgedLine(
            lines, [&](std::string_view) { return length; },
            [&](std::string_view text) {
                TAtmelGenericLine decoded;
                const std::size_t given = DecodeAtmelGenericLine(text, decoded);
                same = given != 0 && (length == 0 || given == length);
                return same;
            },
            [&](std::string_view line) {
                if (!same) return visit(line, TLineCheck::Malformed);
                length = line.size();
                code = length == AtmelGenericNarrow ? 10 : 9;
                return visit(line, TLineCheck::Record);
            });
    });
}

TDetection DetectAtmelBST(TLineCursor& lines) {
    return Detect(lines, false, 11, [&](int&, auto visit) {
        bool valid = false;
        std::uint8_t byte = 0;
        ForEachJudgedLine(
            lines, [](std::string_view) { return AtmelBSTLength; },
            [&](std::string_view text) { return valid = DecodeAtmelBSTLine(text, byte); },
            [&](std::string_view line) { return visit(line, valid ? TLineCheck::Record : TLineCheck::Malformed); });
    });
}

// Whether the line is a whole record of the format with its checksum right.
template <class Format>
bool HoldsRecord(std::string_view line) {
    TRecordBytes bytes;
    TRecord record;
    return Format::Decode(line, bytes, record) == TRecordCheck::Valid;
}

// The record letter in lower case is no record for the detector, but the line
// is still an S-record that the operator would expect to load.
bool HoldsMotorolaRecord(std::string_view line) {
    if (!line.starts_with('s') || line.size() > LongestRecord) return HoldsRecord<TMotorolaRecords>(line);
    std::array<char, LongestRecord> upper;
    std::copy(line.begin(), line.end(), upper.begin());
    upper[0] = 'S';
    return HoldsRecord<TMotorolaRecords>(std::string_view(upper.data(), line.size()));
}

// The text formats in the order detection tries them, each with a code of its
// reader. Those without checksums hold no record that text could not hold by
// chance ("0012:FF", eight binary digits): only a whole file of their lines is
// one of theirs.
struct TTextFormat {
    const char* name;
    TDetection (*detect)(TLineCursor&);
    bool (*holdsRecord)(std::string_view);
    int reader;
};

constexpr std::array<TTextFormat, 6> TextFormats{{
    {"Intel HEX", DetectRecords<TIntelRecords, IntelCode>, HoldsRecord<TIntelRecords>, ftIntelHex8},
    {"Motorola S-record", DetectMotorola, HoldsMotorolaRecord, ftMotorolaS1},
    {"Extended Tektronix", DetectRecords<TExtTektronixRecords, ExtTektronixCode>, HoldsRecord<TExtTektronixRecords>,
     ftExtTektronix},
    {"Tektronix", DetectRecords<TTektronixRecords, TektronixCode>, HoldsRecord<TTektronixRecords>, ftTektronix},
    {"Atmel Generic", DetectAtmelGeneric, nullptr, ftAtmelGeneric16},
    {"Atmel BST", DetectAtmelBST, nullptr, ftAtmelBST},
}};

using TVerdicts = std::array<TDetection, TextFormats.size()>;

std::string_view WithoutLeadingBlanks(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// UTF-16 text of ASCII characters as lines split at its bytes hold it: each
// character beside a NUL, after it (little-endian) or before it (big-endian),
// a NUL of the line break at one end, a byte-order mark before the first line.
// Its characters, copied into `to`; nothing for any other line, or one longer
// than a record.
std::optional<std::string_view> Utf16Characters(std::string_view line, std::array<char, LongestRecord + 1>& to) {
    if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")) line.remove_prefix(2);
    if (line.size() < 2 || line.size() > 2 * LongestRecord + 1) return std::nullopt;
    const std::size_t first = line[0] == '\0' ? 1 : 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (i % 2 != first) {
            if (c != 0) return std::nullopt;
        } else {
            if (c == 0 || c >= 0x80) return std::nullopt;
            to[count++] = static_cast<char>(c);
        }
    }
    return std::string_view(to.data(), count);
}

// The format of the earliest line that holds a whole record of one, with its
// checksum right.
struct TFirstRecord {
    std::size_t format;
    // The record is UTF-16 text.
    bool utf16;
};

std::optional<std::size_t> FormatOfRecord(std::string_view line) {
    // Blanks around a record are no part of any format, but the record is no
    // less one for them.
    const std::string_view record = WithoutLeadingBlanks(line);
    if (record.empty()) return std::nullopt;
    for (std::size_t f = 0; f < TextFormats.size(); ++f) {
        if (TextFormats[f].holdsRecord && TextFormats[f].holdsRecord(record)) return f;
    }
    return std::nullopt;
}

// The first record wherever it stands and whatever the other lines hold: a
// comment, a title, a line of any length, characters of another alphabet, the
// zeros after a save that power loss cut short. Nothing when no line holds
// one: the file is then a binary image. Every line is looked at, however long
// the file.
std::optional<TFirstRecord> FirstRecord(TLineCursor& lines) {
    lines.Rewind();
    std::array<char, LongestRecord + 1> characters;
    for (std::string_view line; lines.Next(line);) {
        if (const std::optional<std::size_t> f = FormatOfRecord(line)) return TFirstRecord{*f, false};
        if (const std::optional<std::string_view> text = Utf16Characters(line, characters)) {
            if (const std::optional<std::size_t> f = FormatOfRecord(TrimLineEnd(*text))) return TFirstRecord{*f, true};
        }
    }
    return std::nullopt;
}

[[noreturn]] void RefuseDamagedFile(const TTextFormat& format, const TDetection& d) {
    const std::string line = std::to_string(d.badLine + 1);
    const std::string name = format.name;
    switch (d.broken) {
    case TBreak::BadChecksum:
        throw EFileLoader("Damaged " + name + " file: checksum error in line " + line);
    case TBreak::CountDisagrees:
        throw EFileLoader("Damaged " + name + " file: line " + line + " counts " + std::to_string(d.counted) +
                          " data records, the file holds " + std::to_string(d.held) + " before it");
    case TBreak::DataAfterEnd:
        throw EFileLoader("Damaged " + name + " file: line " + line + " holds data after the end record in line " +
                          std::to_string(*d.endLine + 1));
    case TBreak::None:
    case TBreak::Malformed:
        break;
    }
    throw EFileLoader("Damaged " + name + " file: line " + line + " is not a valid record");
}

}  // namespace

int TFileLoader::GetFileType(TLineSpan lines) {
    TLineCursor cursor(lines);
    return DetectType(cursor);
}

int TFileLoader::DetectType(TLineCursor& lines) {
    if (lines.Empty()) return ftEmpty;
    TVerdicts verdicts{};
    for (std::size_t f = 0; f < TextFormats.size(); ++f) {
        verdicts[f] = TextFormats[f].detect(lines);
        if (verdicts[f].code != 0) return verdicts[f].code;
    }
    // No format takes the file. A file holding a record of a format is that
    // format damaged (a truncated line, a wrong count or checksum, a line that is
    // no record), and loading its text as a binary image would program the
    // characters into the chip. A record of a format makes its detector take the
    // file or break on one of its lines.
    const std::optional<TFirstRecord> first = FirstRecord(lines);
    if (!first) return ftUnknown;
    const TTextFormat& format = TextFormats[first->format];
    // A record file saved as UTF-16 has a NUL beside each character, which no
    // format reads; as a binary image its text would go into the chip.
    if (first->utf16)
        throw EFileLoader(std::string(format.name) + " file saved as UTF-16 text: save it as ASCII or UTF-8 text" +
                          " to load it");
    RefuseDamagedFile(format, verdicts[first->format]);
}

// Each format's reader fails on the first line that its detector refuses, so
// trying them in detection's order reads the lines as the format that
// detection would take them as.
std::optional<TFileLoader::TCheckedRead> TFileLoader::ReadChecked(THexList& image, TLineCursor& lines,
                                                                 bool compare) {
    for (const TTextFormat& format : TextFormats) {
        bool held = true;
        const std::optional<int> read = compare ? CompareFormat(image, lines, format.reader, held)
                                                : ReadFormat(image, lines, format.reader);
        if (read) return TCheckedRead{format.reader, *read, held};
    }
    return std::nullopt;
}

namespace {

int Check(TLineSpan lines, TDetection (*detect)(TLineCursor&)) {
    TLineCursor cursor(lines);
    return detect(cursor).code;
}

}  // namespace

int TFileLoader::CheckIntelHex(TLineSpan lines) { return Check(lines, DetectRecords<TIntelRecords, IntelCode>); }
int TFileLoader::CheckMotorola(TLineSpan lines) { return Check(lines, DetectMotorola); }
int TFileLoader::CheckExtTektronix(TLineSpan lines) {
    return Check(lines, DetectRecords<TExtTektronixRecords, ExtTektronixCode>);
}
int TFileLoader::CheckTektronix(TLineSpan lines) {
    return Check(lines, DetectRecords<TTektronixRecords, TektronixCode>);
}
int TFileLoader::CheckAtmelGeneric(TLineSpan lines) { return Check(lines, DetectAtmelGeneric); }
int TFileLoader::CheckAtmelBST(TLineSpan lines) { return Check(lines, DetectAtmelBST); }

}  // namespace telvari
