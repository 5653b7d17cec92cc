#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/FileLoader.h"
#include "core/RecordDecoders.h"
#include "core/RecordText.h"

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

enum class TBreak { None, Malformed, BadChecksum, CountDisagrees };

// A detector's verdict on a whole file: its code, or 0 and, when a line broke
// the format, that line and how; for a count that disagrees, what it counted
// and how many records the file held.
struct TDetection {
    int code = 0;
    TBreak broken = TBreak::None;
    std::size_t badLine = 0;
    std::uint64_t counted = 0;
    std::uint64_t held = 0;
};

// The code only ever rises: a file with a wider record kind anywhere needs the
// reader of that kind.
void Raise(int& code, int to) {
    if (code < to) code = to;
}

// Runs over the lines in order until a line ends or breaks the format:
// next(line, check, code) gives each line and its check, which may set the
// code, or false after the last line.
template <class Next>
TDetection Detect(TLineCursor& lines, bool skipBlank, int code, Next next) {
    lines.Rewind();
    std::string_view line;
    TLineCheck check = TLineCheck::Malformed;
    for (std::size_t i = 0; next(line, check, code); ++i) {
        if (skipBlank && line.empty()) continue;
        switch (check) {
        case TLineCheck::Record:
            break;
        case TLineCheck::End:
            return {code};
        case TLineCheck::Malformed:
            return {0, TBreak::Malformed, i};
        case TLineCheck::BadChecksum:
            return {0, TBreak::BadChecksum, i};
        case TLineCheck::CountDisagrees:
            return {0, TBreak::CountDisagrees, i};
        }
    }
    return {code};
}

// The next line of a format with checksums, judged by the decoder that the
// readers use too, the record's kind setting the code. `agrees` judges the
// record against those before it.
template <class Format, void (*Code)(const TRecord&, int&), class Agrees>
bool NextRecordLine(TLineCursor& lines, std::string_view& line, TLineCheck& check, int& code, Agrees&& agrees) {
    TRecordBytes bytes;
    TRecord record;
    TRecordCheck decoded = TRecordCheck::Malformed;
    if (!NextRecord<Format>(lines, line, bytes, record, decoded)) return false;
    switch (decoded) {
    case TRecordCheck::Valid:
        break;
    case TRecordCheck::Malformed:
        check = TLineCheck::Malformed;
        return true;
    case TRecordCheck::BadChecksum:
        check = TLineCheck::BadChecksum;
        return true;
    }
    if (!agrees(record)) {
        check = TLineCheck::CountDisagrees;
        return true;
    }
    Code(record, code);
    check = record.ends ? TLineCheck::End : TLineCheck::Record;
    return true;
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
    return Detect(lines, true, 0, [&](std::string_view& line, TLineCheck& check, int& code) {
        return NextRecordLine<Format, Code>(lines, line, check, code, [](const TRecord&) { return true; });
    });
}

TDetection DetectMotorola(TLineCursor& lines) {
    TMotorolaDataCount count;
    TDetection detection = Detect(lines, true, 0, [&](std::string_view& line, TLineCheck& check, int& code) {
        return NextRecordLine<TMotorolaRecords, MotorolaCode>(
            lines, line, check, code, [&](const TRecord& record) { return count.Agrees(record); });
    });
    detection.counted = count.Counted();
    detection.held = count.Held();
    return detection;
}

// Every line has the length of the first, 11 characters or 7.
TDetection DetectAtmelGeneric(TLineCursor& lines) {
    std::size_t length = 0;
    return Detect(lines, true, 0, [&](std::string_view& line, TLineCheck& check, int& code) {
        const auto judge = [&](std::string_view text) {
            const std::size_t given = AtmelGenericLength(text);
            const bool same = given != 0 && (length == 0 || given == length);
            check = same ? TLineCheck::Record : TLineCheck::Malformed;
            return same;
        };
        if (!NextJudgedLine(lines, line, [&](std::string_view) { return length; }, judge)) return false;
        if (check == TLineCheck::Record) {
            length = line.size();
            code = length == AtmelGenericNarrow ? 10 : 9;
        }
        return true;
    });
}

TDetection DetectAtmelBST(TLineCursor& lines) {
    return Detect(lines, false, 11, [&](std::string_view& line, TLineCheck& check, int&) {
        return NextJudgedLine(lines, line, [](std::string_view) { return AtmelBSTLength; }, [&](std::string_view text) {
            check = IsAtmelBSTLine(text) ? TLineCheck::Record : TLineCheck::Malformed;
            return check == TLineCheck::Record;
        });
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

// Blanks before a record are no part of any format, but the record is no less
// one for them.
std::string_view WithoutLeadingBlanks(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// The format of the earliest line that is a whole record of one, with its
// checksum right, wherever it stands and whatever the other lines hold: a
// comment, a title, a line of any length, characters of another alphabet, the
// zeros after a save that power loss cut short. Nothing when no line is: the
// file is then a binary image. Every line is looked at, however long the file.
std::optional<std::size_t> FormatOfFirstRecord(TLineCursor& lines) {
    lines.Rewind();
    for (std::string_view line; lines.Next(line);) {
        const std::string_view record = WithoutLeadingBlanks(line);
        if (record.empty()) continue;
        for (std::size_t f = 0; f < TextFormats.size(); ++f) {
            if (TextFormats[f].holdsRecord && TextFormats[f].holdsRecord(record)) return f;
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
    if (const std::optional<std::size_t> f = FormatOfFirstRecord(lines))
        RefuseDamagedFile(TextFormats[*f], verdicts[*f]);
    return ftUnknown;
}

// Each format's reader fails on the first line that its detector refuses, so
// trying them in detection's order reads the lines as the format that
// detection would take them as.
std::optional<int> TFileLoader::ReadChecked(THexList& image, TLineCursor& lines) {
    for (const TTextFormat& format : TextFormats) {
        if (const std::optional<int> read = ReadFormat(image, lines, format.reader)) return read;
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
int TFileLoader::CheckTektronix(TLineSpan lines) { return Check(lines, DetectRecords<TTektronixRecords, TektronixCode>); }
int TFileLoader::CheckAtmelGeneric(TLineSpan lines) { return Check(lines, DetectAtmelGeneric); }
int TFileLoader::CheckAtmelBST(TLineSpan lines) { return Check(lines, DetectAtmelBST); }

}  // namespace telvari
