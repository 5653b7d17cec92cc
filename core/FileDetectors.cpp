#include <array>
#include <optional>

#include "core/FileLoader.h"
#include "core/RecordDecoders.h"
#include "core/RecordText.h"

namespace telvari {

using namespace record;

namespace {

// What one line means to a detector.
enum class TLineCheck {
    Record,       // a record of the format: go on
    Passed,       // a line the format passes over: go on
    End,          // a record that ends the file
    Malformed,    // not a record of the format
    BadChecksum,  // a record of the format whose checksum does not match
};

enum class TBreak { None, Malformed, BadChecksum };

// A detector's verdict on a whole file: its code, or 0 and, when a line broke
// the format, that line and how.
struct TDetection {
    int code = 0;
    TBreak broken = TBreak::None;
    std::size_t badLine = 0;
};

// The code only ever rises: a file with a wider record kind anywhere needs the
// reader of that kind.
void Raise(int& code, int to) {
    if (code < to) code = to;
}

// Runs check(line, code) over the lines in order until a line ends or breaks
// the format.
template <class Check>
TDetection Detect(TLineCursor& lines, bool skipBlank, int code, Check check) {
    lines.Rewind();
    std::string_view line;
    for (std::size_t i = 0; lines.Next(line); ++i) {
        if (skipBlank && line.empty()) continue;
        switch (check(line, code)) {
        case TLineCheck::Record:
        case TLineCheck::Passed:
            break;
        case TLineCheck::End:
            return {code};
        case TLineCheck::Malformed:
            return {0, TBreak::Malformed, i};
        case TLineCheck::BadChecksum:
            return {0, TBreak::BadChecksum, i};
        }
    }
    return {code};
}

using TDecode = TRecordCheck (*)(std::string_view, TRecordBytes&, TRecord&);

// A line of a format with checksums: judged by the decoder that the readers
// use too, the record's kind setting the code.
template <TDecode Decode, void (*Code)(const TRecord&, int&)>
TLineCheck RecordLine(std::string_view line, int& code) {
    TRecordBytes bytes;
    TRecord record;
    switch (Decode(line, bytes, record)) {
    case TRecordCheck::Valid:
        break;
    case TRecordCheck::Passed:
        return TLineCheck::Passed;
    case TRecordCheck::Malformed:
        return TLineCheck::Malformed;
    case TRecordCheck::BadChecksum:
        return TLineCheck::BadChecksum;
    }
    Code(record, code);
    return record.ends ? TLineCheck::End : TLineCheck::Record;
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
        break;
    }
}

void ExtTektronixCode(const TRecord&, int& code) { code = 7; }

void TektronixCode(const TRecord&, int& code) { code = 8; }

constexpr auto IntelLine = RecordLine<DecodeIntelRecord, IntelCode>;
constexpr auto MotorolaLine = RecordLine<DecodeMotorolaRecord, MotorolaCode>;
constexpr auto ExtTektronixLine = RecordLine<DecodeExtTektronixRecord, ExtTektronixCode>;
constexpr auto TektronixLine = RecordLine<DecodeTektronixRecord, TektronixCode>;

// Checks one Atmel generic line; `length` is the length every line must share,
// 0 before the first.
TLineCheck AtmelGenericLine(std::string_view line, std::size_t& length, int& code) {
    const bool wide = line.size() == 11 && line[6] == ':';
    const bool narrow = line.size() == 7 && line[4] == ':';
    if (!wide && !narrow) return TLineCheck::Malformed;
    if (length != 0 && line.size() != length) return TLineCheck::Malformed;
    length = line.size();
    for (char c : line) {
        if (c != ':' && !IsHexDigit(c)) return TLineCheck::Malformed;
    }
    code = narrow ? 10 : 9;
    return TLineCheck::Record;
}

TLineCheck AtmelBSTLine(std::string_view line, int&) {
    if (line.size() != 8) return TLineCheck::Malformed;
    for (char c : line) {
        if (c != '0' && c != '1') return TLineCheck::Malformed;
    }
    return TLineCheck::Record;
}

// The line checks go in as lambdas so that each detector's loop inlines its check.
TDetection DetectIntelHex(TLineCursor& lines) {
    return Detect(lines, true, 0, [](std::string_view line, int& code) { return IntelLine(line, code); });
}
TDetection DetectMotorola(TLineCursor& lines) {
    return Detect(lines, true, 0, [](std::string_view line, int& code) { return MotorolaLine(line, code); });
}
TDetection DetectExtTektronix(TLineCursor& lines) {
    return Detect(lines, true, 0, [](std::string_view line, int& code) { return ExtTektronixLine(line, code); });
}
TDetection DetectTektronix(TLineCursor& lines) {
    return Detect(lines, true, 0, [](std::string_view line, int& code) { return TektronixLine(line, code); });
}
TDetection DetectAtmelGeneric(TLineCursor& lines) {
    std::size_t length = 0;
    return Detect(lines, true, 9, [&](std::string_view line, int& code) {
        return AtmelGenericLine(line, length, code);
    });
}
TDetection DetectAtmelBST(TLineCursor& lines) {
    return Detect(lines, false, 11, [](std::string_view line, int& code) { return AtmelBSTLine(line, code); });
}

// What a damaged file's first line still looks like: the format's mark and
// hexadecimal text. Binary data rarely gives a whole line of that.
bool HexAfter(std::string_view line, std::size_t markLength) {
    return line.size() > markLength && AllHexDigits(line.substr(markLength));
}

bool BeginsLikeIntelHex(std::string_view line) { return line.starts_with(':') && HexAfter(line, 1); }

bool BeginsLikeMotorola(std::string_view line) {
    // The record letter in lower case is no record for the detector, but the
    // line is still an S-record that the operator would expect to load.
    return (line.starts_with('S') || line.starts_with('s')) && HexAfter(line, 1) && line[1] <= '9';
}

bool BeginsLikeExtTektronix(std::string_view line) { return line.starts_with('%') && HexAfter(line, 1); }

bool BeginsLikeTektronix(std::string_view line) { return line.starts_with('/') && HexAfter(line, 1); }

// Digits, one colon, digits: an address and its data, whatever their lengths.
bool BeginsLikeAtmelGeneric(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon != 0 && colon != std::string_view::npos && AllHexDigits(line.substr(0, colon)) &&
           HexAfter(line, colon + 1);
}

// A line of eight binary digits is a record already; any shorter run of them
// is as likely an ASCII hexadecimal binary file.
bool BeginsLikeAtmelBST(std::string_view) { return false; }

// Checks one line on its own, as the first line of a file.
template <TLineCheck (*Line)(std::string_view, int&)>
TLineCheck LineAlone(std::string_view line) {
    int code = 0;
    return Line(line, code);
}

TLineCheck AtmelGenericLineAlone(std::string_view line) {
    std::size_t length = 0;
    int code = 0;
    return AtmelGenericLine(line, length, code);
}

// The text formats in the order detection tries them.
struct TTextFormat {
    const char* name;
    TDetection (*detect)(TLineCursor&);
    TLineCheck (*checkLine)(std::string_view);
    bool (*beginsLike)(std::string_view);
};

constexpr std::array<TTextFormat, 6> TextFormats{{
    {"Intel HEX", DetectIntelHex, LineAlone<IntelLine>, BeginsLikeIntelHex},
    {"Motorola S-record", DetectMotorola, LineAlone<MotorolaLine>, BeginsLikeMotorola},
    {"Extended Tektronix", DetectExtTektronix, LineAlone<ExtTektronixLine>, BeginsLikeExtTektronix},
    {"Tektronix", DetectTektronix, LineAlone<TektronixLine>, BeginsLikeTektronix},
    {"Atmel Generic", DetectAtmelGeneric, AtmelGenericLineAlone, BeginsLikeAtmelGeneric},
    {"Atmel BST", DetectAtmelBST, LineAlone<AtmelBSTLine>, BeginsLikeAtmelBST},
}};

using TVerdicts = std::array<TDetection, TextFormats.size()>;

// Whether the line is a record of the format, its checksum aside. A line the
// format passes over unread says nothing of the file's format.
bool IsRecordOf(const TTextFormat& format, std::string_view line) {
    switch (format.checkLine(line)) {
    case TLineCheck::Record:
    case TLineCheck::End:
    case TLineCheck::BadChecksum:
        return true;
    case TLineCheck::Passed:
    case TLineCheck::Malformed:
        return false;
    }
    return false;
}

// Blanks before a record are no part of any format, but they do not make the
// file binary either.
std::string_view WithoutLeadingBlanks(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// Printable ASCII and tabs: what the lines of every text format are made of,
// and the end-of-file mark (Ctrl-Z) that old DOS editors put after the last one.
bool IsTextLine(std::string_view line) {
    constexpr char EndOfFileMark = '\x1A';
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != EndOfFileMark) || u > 0x7E) return false;
    }
    return true;
}

// The first format, in detection order, that broke on the lines and has a
// record in this line; the first line of a file counts for a format also when
// it only begins like one of its records (truncated, indented, lower case).
std::optional<std::size_t> FormatOfRecordIn(std::string_view line, bool first, const TVerdicts& verdicts) {
    const std::string_view head = first ? WithoutLeadingBlanks(line) : line;
    for (std::size_t f = 0; f < TextFormats.size(); ++f) {
        const TTextFormat& format = TextFormats[f];
        // A file of lines that a format passes over breaks no format.
        if (verdicts[f].broken == TBreak::None) continue;
        if (IsRecordOf(format, head) || (first && format.beginsLike(head))) return f;
    }
    return std::nullopt;
}

// The format of which lines that no format takes whole are a damaged file: that
// of the earliest line holding one of its records, wherever it stands, since a
// comment or title may come first. A file holding a character that no text
// format holds is binary, however its lines begin. A line longer than any record
// ends the search: the line reader gives no more than its first part.
std::optional<std::size_t> DamagedFormat(TLineCursor& lines, const TVerdicts& verdicts) {
    std::optional<std::size_t> damaged;
    bool first = true;
    lines.Rewind();
    for (std::string_view line; lines.Next(line);) {
        if (!IsTextLine(line)) return std::nullopt;
        if (!line.empty()) {
            if (!damaged) damaged = FormatOfRecordIn(line, first, verdicts);
            first = false;
        }
        if (line.size() > LongestRecord) break;
    }
    return damaged;
}

[[noreturn]] void RefuseDamagedFile(const TTextFormat& format, const TDetection& d) {
    const std::string line = std::to_string(d.badLine + 1);
    const std::string name = format.name;
    if (d.broken == TBreak::BadChecksum) throw EFileLoader("Damaged " + name + " file: checksum error in line " + line);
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
    // No format takes the file. A text file with records of a format is that
    // format damaged (a truncated line, a wrong count or checksum, a line that is
    // no record), and loading its text as a binary image would program the
    // characters into the chip.
    if (const std::optional<std::size_t> f = DamagedFormat(lines, verdicts))
        RefuseDamagedFile(TextFormats[*f], verdicts[*f]);
    return ftUnknown;
}

namespace {

int Check(TLineSpan lines, TDetection (*detect)(TLineCursor&)) {
    TLineCursor cursor(lines);
    return detect(cursor).code;
}

}  // namespace

int TFileLoader::CheckIntelHex(TLineSpan lines) { return Check(lines, DetectIntelHex); }
int TFileLoader::CheckMotorola(TLineSpan lines) { return Check(lines, DetectMotorola); }
int TFileLoader::CheckExtTektronix(TLineSpan lines) { return Check(lines, DetectExtTektronix); }
int TFileLoader::CheckTektronix(TLineSpan lines) { return Check(lines, DetectTektronix); }
int TFileLoader::CheckAtmelGeneric(TLineSpan lines) { return Check(lines, DetectAtmelGeneric); }
int TFileLoader::CheckAtmelBST(TLineSpan lines) { return Check(lines, DetectAtmelBST); }

}  // namespace telvari
