#include <array>

#include "core/FileLoader.h"
#include "core/RecordText.h"

namespace telvari {

using namespace record;

namespace {

// What one line means to a detector.
enum class TLineCheck {
    Record,       // a record of the format: go on
    End,          // a record that ends the detection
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

TLineCheck IntelLine(std::string_view line, int& code) {
    TIntelBytes bytes;
    switch (DecodeIntelRecord(line, bytes)) {
    case TIntelRecord::Valid:
        break;
    case TIntelRecord::Malformed:
        return TLineCheck::Malformed;
    case TIntelRecord::BadChecksum:
        return TLineCheck::BadChecksum;
    }
    const std::uint8_t type = bytes[3];
    switch (type) {
    case 0x00:
        Raise(code, 1);
        return TLineCheck::Record;
    case 0x01:
        Raise(code, 1);
        return TLineCheck::End;
    case 0x02:
        Raise(code, 2);
        return TLineCheck::Record;
    default:
        code = 3;
        return TLineCheck::Record;
    }
}

TLineCheck MotorolaLine(std::string_view line, int& code) {
    if (line.size() < 10 || line[0] != 'S' || line[1] < '0' || line[1] > '9') return TLineCheck::Malformed;
    const std::string_view rest = line.substr(2);
    unsigned sum = 0;
    if (rest.size() % 2 != 0 || !SumHexBytes(rest, sum)) return TLineCheck::Malformed;
    if (rest.size() / 2 != ByteAt(rest, 0) + 1u) return TLineCheck::Malformed;
    if (line[1] == '4') return TLineCheck::Malformed;
    // The checksum byte makes the sum of count, address, data and itself 0xFF.
    if ((sum & 0xFF) != 0xFF) return TLineCheck::BadChecksum;
    switch (line[1]) {
    case '0':
    case '1':
        Raise(code, 4);
        return TLineCheck::Record;
    case '2':
    case '8':
        Raise(code, 5);
        return TLineCheck::Record;
    case '3':
    case '7':
        code = 6;
        return TLineCheck::Record;
    case '9':
        Raise(code, 4);
        return TLineCheck::End;
    default:
        // S5 and S6 are record counts, written by most tools; they store nothing.
        return TLineCheck::Record;
    }
}

TLineCheck ExtTektronixLine(std::string_view line, int& code) {
    if (line.size() < 6 || line[0] != '%') return TLineCheck::Malformed;
    const char type = line[3];
    if (type == '3') return TLineCheck::Record;
    if (type != '6' && type != '8') return TLineCheck::Malformed;
    const std::string_view rest = line.substr(1);
    if (!AllHexDigits(rest) || ByteAt(rest, 0) != rest.size()) return TLineCheck::Malformed;
    code = 7;
    return type == '8' ? TLineCheck::End : TLineCheck::Record;
}

TLineCheck TektronixLine(std::string_view line, int& code) {
    if (line.size() < 9 || line[0] != '/') return TLineCheck::Malformed;
    const std::string_view rest = line.substr(1);
    if (rest.size() % 2 != 0 || !AllHexDigits(rest)) return TLineCheck::Malformed;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 6; ++i) sum += DigitValue(rest[i]);
    if ((sum & 0xFF) != ByteAt(rest, 6)) return TLineCheck::Malformed;
    const unsigned count = ByteAt(rest, 4);
    code = 8;
    if (line.size() == 9 && count == 0) return TLineCheck::End;
    return rest.size() / 2 == count + 5 ? TLineCheck::Record : TLineCheck::Malformed;
}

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

// The text formats in the order detection tries them.
struct TTextFormat {
    const char* name;
    TDetection (*detect)(TLineCursor&);
    bool (*beginsLike)(std::string_view);
};

constexpr std::array<TTextFormat, 6> TextFormats{{
    {"Intel HEX", DetectIntelHex, BeginsLikeIntelHex},
    {"Motorola S-record", DetectMotorola, BeginsLikeMotorola},
    {"Extended Tektronix", DetectExtTektronix, BeginsLikeExtTektronix},
    {"Tektronix", DetectTektronix, BeginsLikeTektronix},
    {"Atmel Generic", DetectAtmelGeneric, BeginsLikeAtmelGeneric},
    {"Atmel BST", DetectAtmelBST, BeginsLikeAtmelBST},
}};

// Whether the line on its own is a record of the format, its checksum aside.
bool IsRecordOf(const TTextFormat& format, std::string_view line) {
    const std::string_view one[] = {line};
    TLineCursor cursor{TLineSpan(one)};
    return format.detect(cursor).broken != TBreak::Malformed;
}

// Blanks before a record are no part of any format, but they do not make the
// file binary either.
std::string_view WithoutLeadingBlanks(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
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
    std::array<TDetection, TextFormats.size()> verdicts{};
    for (std::size_t f = 0; f < TextFormats.size(); ++f) {
        verdicts[f] = TextFormats[f].detect(lines);
        if (verdicts[f].code != 0) return verdicts[f].code;
    }
    // No format takes the file. If it begins like one of them, it is that format
    // damaged (a truncated line, a wrong count or checksum, an indented or
    // lower-case record), and loading its text as a binary image would program
    // the characters into the chip.
    lines.Rewind();
    std::string_view first;
    while (lines.Next(first) && first.empty()) {
    }
    if (first.empty()) return ftUnknown;
    const std::string_view head = WithoutLeadingBlanks(first);
    for (std::size_t f = 0; f < TextFormats.size(); ++f) {
        const TTextFormat& format = TextFormats[f];
        // A file of records that store nothing (symbols, counts) breaks no format.
        if (verdicts[f].broken != TBreak::None && (IsRecordOf(format, head) || format.beginsLike(head)))
            RefuseDamagedFile(format, verdicts[f]);
    }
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
