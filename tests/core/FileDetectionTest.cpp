#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <random>

#include "TempDir.h"
#include "core/FileLoader.h"
#include "core/RecordText.h"
#include "core/TextFile.h"

using namespace telvari;

namespace {

struct DetectCase {
    const char* name;
    TLines lines;
    int code;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class Detection : public ::testing::TestWithParam<DetectCase> {};

}  // namespace

// Lines that no detector takes are checked detector by detector: whether the
// file is then unknown or refused as damaged depends on its first line, which
// the refusal tests below look at.
TEST_P(Detection, GivesTheCodeOfTheFirstAcceptingDetector) {
    const DetectCase& c = GetParam();
    if (c.code != 0) {
        EXPECT_EQ(TFileLoader::GetFileType(c.lines), c.code);
        return;
    }
    const auto lines = record::RecordLinesOf(c.lines);
    for (const auto check : {TFileLoader::CheckIntelHex, TFileLoader::CheckMotorola, TFileLoader::CheckExtTektronix,
                             TFileLoader::CheckTektronix, TFileLoader::CheckAtmelGeneric, TFileLoader::CheckAtmelBST})
        EXPECT_EQ(check(lines), 0);
}

// Text in formats that no detector knows, with no record of one that it knows.
TEST(FileDetection, TextWithoutRecordsIsUnknown) {
    const TLines files[] = {
        {"hello"},
        {"%0C3AB-symbol-"},
        {"@F000", "31 40 00 03 B2 40 80 5A", "q"},
        {";0AF00031400003B240805A04B8", ";0000010001"},
        {"1A2B3C4D", "5E6F7A8B"},
    };
    for (const TLines& lines : files) EXPECT_EQ(TFileLoader::GetFileType(lines), 0) << lines.front();
}

INSTANTIATE_TEST_SUITE_P(
    IntelHex, Detection,
    ::testing::Values(
        DetectCase{"EndRecordOnly", {":00000001FF"}, 1},
        DetectCase{"DataWithoutEnd", {":0100000012ED"}, 1},
        DetectCase{"LowerCaseDigits", {":0100000012ed", ":00000001ff"}, 1},
        DetectCase{"BlankLinesSkipped", {"", ":0100000012ED", "", ":00000001FF"}, 1},
        DetectCase{"ByteOrderMarkIgnored", {"\xEF\xBB\xBF:0100000012ED", ":00000001FF"}, 1},
        DetectCase{"BlanksAtLineEndsIgnored", {":0100000012ED \t", ":00000001FF  "}, 1},
        DetectCase{"SegmentRecord", {":020000021000EC", ":0100000012ED", ":00000001FF"}, 2},
        DetectCase{"LinearRecord", {":020000040001F9", ":0100000012ED", ":00000001FF"}, 3},
        DetectCase{"SegmentAfterLinearStays32", {":020000040001F9", ":020000021000EC", ":00000001FF"}, 3},
        DetectCase{"StartAddressRecords", {":0400000300000000F9", ":04000005000000F007"}, 3},
        DetectCase{"EndStopsDetection", {":00000001FF", "anything at all"}, 1},
        DetectCase{"UnknownRecordType", {":0100000612E7"}, 0},
        DetectCase{"CountDisagreesWithLength", {":0200000012ED"}, 0},
        DetectCase{"OddLength", {":0100000012ED0"}, 0},
        DetectCase{"NotHex", {":01000000G2ED"}, 0},
        DetectCase{"ShorterThanElevenCharacters", {":00000001F"}, 0},
        DetectCase{"FirstLineNoRecord", {"junk", ":0100000012ED", ":00000001FF"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Motorola, Detection,
    ::testing::Values(
        DetectCase{"HeaderDataEnd", {"S00600004844521B", "S104000012E9", "S9030000FC"}, 4},
        DetectCase{"S2Record", {"S20501000012E7", "S804000000FB"}, 5},
        DetectCase{"S3Record", {"S3060001000012E6", "S70500000000FA"}, 6},
        DetectCase{"S2AfterS3Stays32", {"S3060001000012E6", "S20501000012E7"}, 6},
        DetectCase{"CountRecordsStoreNothing", {"S104000012E9", "S5030001FB", "S9030000FC"}, 4},
        DetectCase{"S6CountRecord", {"S104000012E9", "S604000001FA", "S9030000FC"}, 4},
        DetectCase{"S9StopsDetection", {"S9030000FC", "junk"}, 4},
        DetectCase{"LowerCaseDigitsAccepted", {"S104000012e9", "S9030000fc"}, 4},
        DetectCase{"BlanksAtLineEndsIgnored", {"S104000012E9 ", "S9030000FC\t"}, 4},
        DetectCase{"CountDisagreesWithLength", {"S1050000127F"}, 0},
        DetectCase{"ShorterThanTenCharacters", {"S10300FC"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Tektronix, Detection,
    ::testing::Values(
        DetectCase{"ExtendedDataAndEnd", {"%176AC500000FFFFFFFFFF12", "%0E81E800000000"}, 7},
        // A section name and a symbol's, as avr-objcopy writes them.
        DetectCase{"ExtendedSymbolRecordsStoreNothing", {"%1131F5.text1102A0", "%143E75.text34main290"}, 7},
        DetectCase{"ExtendedTerminationStops", {"%0E81E800000000", "junk"}, 7},
        DetectCase{"ExtendedLengthDisagrees", {"%186AC500000FFFFFFFFFF12"}, 0},
        DetectCase{"ExtendedLowerCaseDigits", {"%176ac500000ffffffffff12", "%0e81e800000000"}, 7},
        DetectCase{"ExtendedUnknownType", {"%0E51E800000000"}, 0},
        DetectCase{"ExtendedTooShort", {"%0561"}, 0},
        DetectCase{"DataAndEnd", {"/00000606FFFFFFFFFF1299", "/00000000"}, 8},
        DetectCase{"EndOnly", {"/00000000"}, 8},
        DetectCase{"EndStopsDetection", {"/00000000", "junk"}, 8},
        DetectCase{"LowerCaseDigits", {"/00000606ffffffffff1299"}, 8},
        DetectCase{"HeaderSumWrong", {"/00000607FFFFFFFFFF1299"}, 0},
        DetectCase{"CountDisagreesWithLength", {"/00000505FFFFFFFFFF1299"}, 0},
        DetectCase{"NineCharactersWithCount", {"/00000101"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Atmel, Detection,
    ::testing::Values(
        DetectCase{"Generic16", {"000010:ABCD", "000011:1234"}, 9},
        DetectCase{"Generic8", {"0005:12", "0006:ab"}, 10},
        DetectCase{"BlankLinesOnlyAreGeneric16LinesOfNothing", {"", ""}, 9},
        DetectCase{"Generic8BlanksAtLineEnds", {"0005:12  ", "0006:ab\t"}, 10},
        DetectCase{"ColonMisplaced", {"00000:1ABCD"}, 0},
        DetectCase{"NotHex", {"0005:1G"}, 0},
        DetectCase{"Bst", {"00010010", "11111111"}, 11},
        DetectCase{"BstOtherDigit", {"00010012"}, 0},
        DetectCase{"NothingAccepts", {"hello"}, 0},
        DetectCase{"NoLines", {}, -2}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct RefusalCase {
    const char* name;
    TLines lines;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

}  // namespace

// A file that holds a whole record of a text format, its checksum right, is
// that format, damaged: loading its text as a binary image would program the
// characters.
TEST_P(Refusal, NamesTheFirstLineThatBreaksTheFormatAndLeavesTheImage) {
    const RefusalCase& c = GetParam();
    try {
        TFileLoader::GetFileType(c.lines);
        ADD_FAILURE() << "not refused";
    } catch (const EFileLoader& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    THexList image;
    image.SetSize(16);
    image.SetValue(0, 0x42);
    EXPECT_THROW(TFileLoader::LoadFromStrings(image, c.lines), EFileLoader);
    EXPECT_EQ(image.GetValue(0), 0x42);
}

INSTANTIATE_TEST_SUITE_P(
    DamagedFiles, Refusal,
    ::testing::Values(
        RefusalCase{"IntelTruncatedLastLine", {":0100000012ED", ":020001003456"},
                    "Damaged Intel HEX file: line 2 is not a valid record"},
        RefusalCase{"IntelCountDisagreesCountingBlankLines", {":0100000012ED", "", ":0300010034CA"},
                    "Damaged Intel HEX file: line 3 is not a valid record"},
        RefusalCase{"IntelUnknownRecordType", {":0100000012ED", ":0100000612E7"},
                    "Damaged Intel HEX file: line 2 is not a valid record"},
        RefusalCase{"IntelTextLine", {":0100000012ED", "junk", ":00000001FF"},
                    "Damaged Intel HEX file: line 2 is not a valid record"},
        RefusalCase{"IntelWrongChecksum", {":0100000012ED", ":0100010034CB", ":00000001FF"},
                    "Damaged Intel HEX file: checksum error in line 2"},
        RefusalCase{"IntelWrongChecksumInFirstLine", {":0100000012FF", ":00000001FF"},
                    "Damaged Intel HEX file: checksum error in line 1"},
        RefusalCase{"IntelWrongChecksumInEndRecord", {":0100000012ED", ":00000001FE"},
                    "Damaged Intel HEX file: checksum error in line 2"},
        RefusalCase{"MotorolaS4Record", {"S104000012E9", "S4030000FC"},
                    "Damaged Motorola S-record file: line 2 is not a valid record"},
        RefusalCase{"MotorolaTruncatedLine", {"S00600004844521B", "S104000012E9", "S1040001"},
                    "Damaged Motorola S-record file: line 3 is not a valid record"},
        RefusalCase{"MotorolaWrongChecksum", {"S104000012E9", "S104000134E8", "S9030000FC"},
                    "Damaged Motorola S-record file: checksum error in line 2"},
        RefusalCase{"ExtendedTektronixLengthDisagrees", {"%176AC500000FFFFFFFFFF12", "%186AC500000FFFFFFFFFF12"},
                    "Damaged Extended Tektronix file: line 2 is not a valid record"},
        RefusalCase{"MotorolaS2CountTooSmallForItsAddress", {"S104000012E9", "S2031234B6"},
                    "Damaged Motorola S-record file: line 2 is not a valid record"},
        RefusalCase{"MotorolaS3CountTooSmallForItsAddress", {"S104000012E9", "S304000000FB"},
                    "Damaged Motorola S-record file: line 2 is not a valid record"},
        RefusalCase{"MotorolaCountRecordWithData", {"S104000012E9", "S5040001AB4F"},
                    "Damaged Motorola S-record file: line 2 is not a valid record"},
        RefusalCase{"ExtendedTektronixAddressLongerThanLine", {"%176AC500000FFFFFFFFFF12", "%0A60081234"},
                    "Damaged Extended Tektronix file: line 2 is not a valid record"},
        RefusalCase{"ExtendedTektronixWithoutAddressLength", {"%176AC500000FFFFFFFFFF12", "%05600"},
                    "Damaged Extended Tektronix file: line 2 is not a valid record"},
        RefusalCase{"TektronixHeaderSumWrong", {"/00000606FFFFFFFFFF1299", "/00000607FFFFFFFFFF1299"},
                    "Damaged Tektronix file: checksum error in line 2"},
        RefusalCase{"TektronixNoDataWithDataSum", {"/000101023407", "/0000000001"},
                    "Damaged Tektronix file: checksum error in line 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// A comment or title before the records is no record of the format; the
// records after it make the file that format, damaged.
INSTANTIATE_TEST_SUITE_P(
    RecordsAfterALineThatIsNone, Refusal,
    ::testing::Values(
        RefusalCase{"IntelAfterComment", {"; built by make", ":0100000012ED", ":00000001FF"},
                    "Damaged Intel HEX file: line 1 is not a valid record"},
        RefusalCase{"IntelAfterJunk", {"junk", ":0100000012ED", ":00000001FF"},
                    "Damaged Intel HEX file: line 1 is not a valid record"},
        RefusalCase{"IntelEndAfterText", {":-)", ":00000001FF"},
                    "Damaged Intel HEX file: line 1 is not a valid record"},
        RefusalCase{"IntelCommentInTheMiddle", {":0100000012ED", "# padding follows", ":00000001FF"},
                    "Damaged Intel HEX file: line 2 is not a valid record"},
        RefusalCase{"MotorolaAfterTitleAndBlankLine",
                    {"Firmware 1.2", "", "S00600004844521B", "S104000012E9", "S9030000FC"},
                    "Damaged Motorola S-record file: line 1 is not a valid record"},
        RefusalCase{"MotorolaAfterLoneLetter", {"S", "S9030000FC"},
                    "Damaged Motorola S-record file: line 1 is not a valid record"},
        RefusalCase{"ExtendedTektronixAfterComment", {"# extended", "%176AC500000FFFFFFFFFF12", "%0E81E800000000"},
                    "Damaged Extended Tektronix file: line 1 is not a valid record"},
        RefusalCase{"TektronixAfterComment", {"# dump", "/00000606FFFFFFFFFF1299", "/00000000"},
                    "Damaged Tektronix file: line 1 is not a valid record"},
        RefusalCase{"TektronixChecksumAfterComment", {"# dump", "/00000606FFFFFFFFFF1298", "/00000000"},
                    "Damaged Tektronix file: line 1 is not a valid record"}),
    [](const auto& info) { return std::string(info.param.name); });

// A first line that no longer is a record, before one that still is: the file
// is that format, damaged.
INSTANTIATE_TEST_SUITE_P(
    DamagedFirstLines, Refusal,
    ::testing::Values(
        RefusalCase{"IntelTruncated", {"", ":10000000030A11", ":00000001FF"},
                    "Damaged Intel HEX file: line 2 is not a valid record"},
        RefusalCase{"IntelIndented", {" :0100000012ED", "\t:00000001FF"},
                    "Damaged Intel HEX file: line 1 is not a valid record"},
        RefusalCase{"MotorolaLowerCaseLetters", {"s104000012e9", "s9030000fc"},
                    "Damaged Motorola S-record file: line 1 is not a valid record"},
        RefusalCase{"MotorolaTruncated", {"S1", "S9030000FC"},
                    "Damaged Motorola S-record file: line 1 is not a valid record"},
        RefusalCase{"ExtendedTektronixTruncated", {"%176AC500000FFFFFFFF", "%0E81E800000000"},
                    "Damaged Extended Tektronix file: line 1 is not a valid record"},
        RefusalCase{"TektronixTruncated", {"/00000606FFFF", "/00000000"},
                    "Damaged Tektronix file: line 1 is not a valid record"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A good file of each format with checksums, as records, and one record of it
// whose checksum is wrong.
struct ChecksumFormat {
    const char* name;
    const char* record;
    const char* end;
    const char* badChecksum;
};

constexpr ChecksumFormat ChecksumFormats[] = {
    {"Intel HEX", ":0100000012ED", ":00000001FF", ":0100000012EE"},
    {"Motorola S-record", "S104000012E9", "S9030000FC", "S104000012E8"},
    {"Extended Tektronix", "%176AC500000FFFFFFFFFF12", "%0E81E800000000", "%176AC600000FFFFFFFFFF12"},
    {"Tektronix", "/00000606FFFFFFFFFF1299", "/00000000", "/00000606FFFFFFFFFF1298"},
};

// What a file holds around the records of a format, and the line it is refused
// for; 0 for a file that holds no valid record and is a binary image.
struct Surroundings {
    const char* name;
    std::function<std::string(const ChecksumFormat&)> file;
    std::size_t refusedLine;
};

std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The file is no text format and loads byte for byte.
void ExpectBinaryImage(const std::string& path, const std::string& bytes) {
    EXPECT_EQ(TFileLoader::GetFileType(path), ftUnknown);
    THexList image;
    image.SetSize(4096);
    ASSERT_EQ(TFileLoader::LoadBinary(path, image), 0);
    for (std::size_t a = 0; a < bytes.size(); ++a)
        ASSERT_EQ(image.GetValue(static_cast<std::uint32_t>(a)), static_cast<std::uint8_t>(bytes[a])) << a;
}

}  // namespace

// One whole record with its checksum right makes a file its format, whatever
// else the file holds: it is read as that format or refused as damaged. A file
// without one is a binary image.
TEST(FileDetection, AValidRecordAnywhereMakesTheFileItsFormat) {
    const Surroundings cases[] = {
        {"CommentLongerThanAnyRecord",
         [](const ChecksumFormat& f) { return Lines({"; " + std::string(600, '-'), f.record, f.end}); }, 1},
        {"LineLongerThanTheReadBuffer",
         [](const ChecksumFormat& f) { return Lines({std::string(200000, '='), f.record, f.end}); }, 1},
        {"Utf8Comment", [](const ChecksumFormat& f) { return Lines({"; für µC", f.record, f.end}); }, 1},
        {"ByteOrderMarkOfAnotherEncoding",
         [](const ChecksumFormat& f) { return "\xFF\xFE" + Lines({f.record, f.end}); }, 1},
        {"CutShortAndPaddedWithZeros",
         [](const ChecksumFormat& f) {
             return Lines({f.record}) + std::string(f.end).substr(0, 5) + std::string(1000, '\0');
         },
         2},
        {"ErasedBytesAfterTheRecords",
         [](const ChecksumFormat& f) { return Lines({f.record}) + std::string(500, '\xFF'); }, 2},
        {"IndentedRecord", [](const ChecksumFormat& f) { return Lines({std::string(" ") + f.record}); }, 1},
        {"RecordsInBinaryData",
         [](const ChecksumFormat& f) {
             return std::string("\x0C\x94\x34\x00\r\n", 6) + Lines({f.record, f.end}) + std::string("\x94\x0E\0", 3);
         },
         1},
        {"OnlyARecordWithAWrongChecksum",
         [](const ChecksumFormat& f) { return Lines({"; für µC", f.badChecksum}); }, 0},
        {"OnlyTheStartOfARecord",
         [](const ChecksumFormat& f) { return std::string(f.record).substr(0, 6) + "\r" + std::string(600, '='); }, 0},
    };
    telvari::test::TempDir dir;
    const std::string path = dir.File("file");
    for (const ChecksumFormat& format : ChecksumFormats) {
        for (const Surroundings& c : cases) {
            SCOPED_TRACE(std::string(format.name) + " " + c.name);
            const std::string bytes = c.file(format);
            telvari::test::WriteBytes(path, bytes);
            if (c.refusedLine == 0) {
                ExpectBinaryImage(path, bytes);
                continue;
            }
            try {
                TFileLoader::GetFileType(path);
                ADD_FAILURE() << "not refused";
            } catch (const EFileLoader& e) {
                EXPECT_EQ(e.what(), std::string("Damaged ") + format.name + " file: line " +
                                        std::to_string(c.refusedLine) + " is not a valid record");
            }
        }
    }
}

// Text that holds no valid record of a format is a binary image, loaded byte
// for byte, however much of it looks like one: a record's mark and digits, an
// Atmel generic line among others, a file whose Atmel lines are not all alike.
// Formats without checksums have no record that text could not hold by chance,
// so only a file made of their lines alone is theirs.
TEST(FileDetection, TextWithoutAValidRecordIsABinaryImage) {
    const std::string files[] = {
        "12:30\r\nlunch\r\n",
        "/abc\r\n",
        "S1\r\nS2\r\n",
        "%100\r\nof the time\r\n",
        "Deadbeef:cafe\r\n",
        "meeting at\r\n0012:FF\r\n",
        "S1234\r" + std::string(600, '='),
        "S1234\r" + std::string(500, '='),
        ":10000000030A11\r\n",
        "0005:12\r\n0006:A\r\n",
        "000010:ABCD\r\n0005:12\r\n",
        "0005:12\r\n0006:AB\r\n\x1A",
        "00010010\r\n\r\n11111111\r\n",
        "bits:\r\n00010010\r\n",
        // UTF-16 of the start of a record, no whole one.
        std::string("\xFF\xFE:\0" "1\0\r\0\n\0", 10),
    };
    telvari::test::TempDir dir;
    const std::string path = dir.File("data.bin");
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.substr(0, 16));
        telvari::test::WriteBytes(path, bytes);
        EXPECT_EQ(TFileLoader::GetFileType(SplitLines(bytes)), ftUnknown);
        ExpectBinaryImage(path, bytes);
    }
}

TEST(FileDetection, FileLinesSplitAtCrLfOrCrlfAndKeepNul) {
    EXPECT_EQ(SplitLines("a\rb\nc\r\nd\r\n"), (TLines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\r\nb"), (TLines{"a", "", "b"}));
    EXPECT_EQ(SplitLines("\n"), (TLines{""}));
    EXPECT_EQ(SplitLines(""), TLines{});
    EXPECT_EQ(SplitLines(std::string("a\0b", 3)), (TLines{std::string("a\0b", 3)}));

    telvari::test::TempDir dir;
    const std::string path = dir.File("mixed.hex");
    telvari::test::WriteBytes(path, ":0100000012ED\r:020000040001F9\n:0100100034BB\r\n:00000001FF\r\n");
    EXPECT_EQ(TFileLoader::GetFileType(path), 3);
    telvari::test::WriteBytes(path, "");
    EXPECT_EQ(TFileLoader::GetFileType(path), -2);
    EXPECT_THROW(TFileLoader::GetFileType(dir.File("missing.hex")), EISPException);
}

// Files are split in place; their lines are those of the text file reader, less
// a byte-order mark before the first and blanks at line ends.
TEST(FileDetection, FileLinesInPlaceAreTheTextFileLines) {
    const std::string texts[] = {
        "a\rb\nc\r\nd\r\n", "a\r\r\nb", "a\n\rb", "a\r", "\r", "\n", "\r\n\r\n", "", "x",
        std::string("a\0b\r", 4), "\xEF\xBB\xBF:00000001FF \r\n:00 \t\n", "\xEF\xBB\xBF", " \t\r\t\n",
    };
    for (const std::string& text : texts) {
        const TLines split = SplitLines(text);
        const auto expected = record::RecordLinesOf(split);
        const auto lines = record::RecordLines(text);
        EXPECT_EQ(lines, expected) << text;
    }
    EXPECT_EQ(record::RecordLines("\xEF\xBB\xBF:01 \r\n\t:02\t\r"),
              (std::vector<std::string_view>{":01", "\t:02"}));
}

// Reading a device or a FIFO might never end; a folder has no bytes to read.
TEST(FileDetection, NoRegularFileIsRefusedUnread) {
    telvari::test::TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/null"), fifo, dir.Path().string()}) {
        SCOPED_TRACE(path);
        const std::string message = "Cannot load \"" + path + "\": it is not a regular file";
        THexList image;
        image.SetSize(16);
        image.SetValue(0, 0x42);
        image.FileName = "before";
        const std::function<void()> entries[] = {
            [&] { TFileLoader::GetFileType(path); },
            [&] { TFileLoader::LoadFromFile(path, image); },
            [&] { TFileLoader::LoadBinary(path, image); },
        };
        for (const auto& entry : entries) {
            try {
                entry();
                ADD_FAILURE() << "not refused";
            } catch (const EFileLoader& e) {
                EXPECT_EQ(e.what(), message);
            }
        }
        EXPECT_EQ(image.FileName, "before");
        EXPECT_EQ(image.GetValue(0), 0x42);
    }
}

// Files are read through a buffer of 64 KB: a line break split between two
// reads and a file read again from its start must give the lines of the file
// held whole, and a line longer than the buffer, which no record is, is given
// by as much of it as the buffer holds, so that a file without line breaks is
// never held whole.
TEST(FileDetection, FileLinesReadInPiecesAreTheWholeFilesLines) {
    constexpr std::size_t Buffer = 64 * 1024;
    std::mt19937 random(3);
    std::string mixed = "\xEF\xBB\xBF";
    const char* const ends[] = {"\r\n", "\n", "\r", " \t\r\n", "\r\r\n"};
    while (mixed.size() < 3 * Buffer) {
        mixed += std::string(random() % 90, static_cast<char>('0' + random() % 10));
        mixed += ends[random() % 5];
    }
    const std::string texts[] = {
        // The CR is the last character of the first read.
        "x\n" + std::string(Buffer - 3, 'A') + "\r\nB\r\n",
        "x\n" + std::string(Buffer - 3, 'A') + "\rB\n",
        "x\n" + std::string(Buffer - 3, 'A') + "\r",
        std::string(Buffer, 'A') + "\nB",
        std::string(3 * Buffer + 5, '7') + "\r\n:00 \n",
        std::string(Buffer + 1, '7') + "\r\n" + std::string(Buffer - 1, '8') + "\r\n:00",
        std::string(2 * Buffer - 1, '7') + "\r\n:00",
        std::string(5 * Buffer, '\0'),
        mixed,
    };
    telvari::test::TempDir dir;
    const std::string path = dir.File("lines");
    for (const std::string& text : texts) {
        telvari::test::WriteBytes(path, text);
        std::vector<std::string_view> expected = record::RecordLines(text);
        for (auto& line : expected) line = line.substr(0, Buffer);
        auto file = TFileLines::Open(path);
        ASSERT_TRUE(file);
        for (int pass = 0; pass < 2; ++pass) {
            file->Rewind();
            std::vector<std::string> lines;
            for (std::string_view line; file->Next(line);) lines.emplace_back(line);
            ASSERT_EQ(lines.size(), expected.size()) << text.size() << " pass " << pass;
            for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
        }
    }
}

// A file without line breaks, such as an image dump, is one line longer than
// any record and a binary image; the line reader holds no more of it than its
// buffer, and a record after it still counts.
TEST(FileDetection, AFileWithoutLineBreaksIsABinaryImage) {
    constexpr std::size_t Size = 4 * 1024 * 1024;
    std::string digitPairs;
    for (std::size_t i = 0; i < Size / 2; ++i) digitPairs += "1A";
    const struct {
        const char* name;
        std::string bytes;
        const char* refusal;
    } cases[] = {
        {"Zeros", std::string(Size, '\0'), nullptr},
        {"Erased", std::string(Size, '\xFF'), nullptr},
        {"Letters", std::string(Size, 'A'), nullptr},
        {"HexadecimalDigits", digitPairs, nullptr},
        {"IntelMarkAndDigits", ":" + std::string(Size, '0'), nullptr},
        {"RecordAfterIt", std::string(Size, '\0') + "\n:00000001FF", "Damaged Intel HEX file: line 1 is not a valid record"},
    };
    telvari::test::TempDir dir;
    const std::string path = dir.File("dump.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        telvari::test::WriteBytes(path, c.bytes);
        if (c.refusal) {
            try {
                TFileLoader::GetFileType(path);
                ADD_FAILURE() << "not refused";
            } catch (const EFileLoader& e) {
                EXPECT_STREQ(e.what(), c.refusal);
            }
            continue;
        }
        EXPECT_EQ(TFileLoader::GetFileType(path), ftUnknown);
        THexList image;
        image.SetSize(64 * 1024);
        image.SetValue(0, 0x42);
        EXPECT_EQ(TFileLoader::LoadBinary(path, image), -1);
        EXPECT_EQ(image.GetValue(0), 0x42);
    }
}

TEST(FileDetection, EveryCodeHasItsName) {
    const std::pair<int, const char*> names[] = {
        {-2, "File empty or binary"},
        {-1, "File not found"},
        {0, "Auto Detect (Intel, Motorola, Tektronix, Atmel) |*.*"},
        {1, "Intel Intellex 8/MDS |*.hex"},
        {2, "Intel MCS-86 |*.hex"},
        {3, "Intel Hex-32 |*.hex"},
        {4, "Motorola EXORciser |*.s"},
        {5, "Motorola EXORmacs |*.s"},
        {6, "Motorola 32-bit |*.s"},
        {7, "Extended Tektronix"},
        {8, "Tektronix"},
        {9, "Atmel Generic 16-Bit |*.gen"},
        {10, "Atmel Generic 8-Bit |*.gen"},
        {11, "Atmel BST |*.bst"},
        {12, "Binary File |*.bin"},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(TFileLoader::FileTypeName(code), name);
    for (int bad : {-3, 13}) {
        try {
            TFileLoader::FileTypeName(bad);
            ADD_FAILURE() << bad;
        } catch (const EUnknownFileType& e) {
            EXPECT_STREQ(e.what(), "Unknown File ID");
        }
    }
}
