#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <tuple>

#include "Iconv.h"
#include "SrecCat.h"
#include "TempDir.h"
#include "core/FileLoader.h"
#include "core/RecordText.h"
#include "core/TextFile.h"

using namespace telvari;
using telvari::test::TempDir;
using telvari::test::ReadBytes;
using telvari::test::WriteBytes;

namespace {

struct ReadCase {
    const char* name;
    TLines lines;
    std::uint32_t size;
    int result;
    // Every address not listed holds 0xFF.
    std::map<std::uint32_t, std::uint8_t> stored;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Reading : public ::testing::TestWithParam<ReadCase> {};

}  // namespace

TEST_P(Reading, StoresTheRecordsDataAndNothingElse) {
    const ReadCase& c = GetParam();
    THexList image;
    image.SetSize(c.size);
    image.SetValue(0, 0x00);
    EXPECT_EQ(TFileLoader::LoadFromStrings(image, c.lines), c.result);
    for (std::uint32_t a = 0; a < c.size; ++a) {
        const auto it = c.stored.find(a);
        const std::uint8_t expected = it == c.stored.end() ? 0xFF : it->second;
        ASSERT_EQ(image.GetValue(a), expected) << "address " << a;
        ASSERT_EQ(image.GetStatus(a), ps_normal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, Reading,
    ::testing::Values(
        ReadCase{"IntelEndOnlyClears", {":00000001FF"}, 64, 0, {}},
        ReadCase{"IntelLinearBase", {":020000040001F9", ":0100100034BB", ":00000001FF"}, 0x10020, 0,
                 {{0x10010, 0x34}}},
        ReadCase{"IntelSegmentBase", {":020000021000EC", ":0200040034AA1C", ":00000001FF"}, 0x10010, 0,
                 {{0x10004, 0x34}, {0x10005, 0xAA}}},
        ReadCase{"IntelStopsAtEnd", {":0100000012ED", ":00000001FF", ":020000040001F9"}, 16, 0, {{0, 0x12}}},
        ReadCase{"IntelDataBeyondImageKeepsEarlierBytes", {":0100000012ED", ":0200070034AA19"}, 8, -1,
                 {{0, 0x12}, {7, 0x34}}},
        ReadCase{"IntelLinearRecordTooShort", {":0100000012ED", ":0100000401FA", ":0100000034CB"}, 16, -1,
                 {{0, 0x12}}},
        ReadCase{"IntelSegmentRecordTooShort", {":0100000210ED", ":0100000034CB"}, 16, -1, {}},
        ReadCase{"IntelAddressDoesNotWrap",
                 {":02000004FFFFFC", ":02000002FFFFFE", ":02FFFF001234BA", ":00000001FF"}, 64, -1, {}},
        ReadCase{"MotorolaS1AndS2", {"S00600004844521B", "S10500101234A4", "S206010000AB004D", "S9030000FC"},
                 0x10010, 0, {{0x10, 0x12}, {0x11, 0x34}, {0x10000, 0xAB}, {0x10001, 0x00}}},
        ReadCase{"MotorolaS3", {"S3060001000012E6", "S70500000000FA"}, 0x10010, 0, {{0x10000, 0x12}}},
        ReadCase{"MotorolaCountRecordsStoreNothing", {"S104000012E9", "S5030001FB", "S9030000FC"}, 16, 0,
                 {{0, 0x12}}},
        ReadCase{"MotorolaS3AddressDoesNotWrap", {"S307FFFFFFFF1234B6"}, 64, -1, {}},
        ReadCase{"ExtendedTektronix", {"%176AC500000FFFFFFFFFF12", "%0E81E800000000"}, 16, 0, {{5, 0x12}}},
        ReadCase{"ExtendedTektronixOddDigitDropped", {"%1061E50000312345", "%0E81E800000000"}, 16, 0,
                 {{3, 0x12}, {4, 0x34}}},
        ReadCase{"Tektronix", {"/00000606FFFFFFFFFF1299", "/00000000"}, 16, 0, {{5, 0x12}}},
        ReadCase{"TektronixCountZeroEnds", {"/000001011203", "/0001000100", "\x1A"}, 16, 0, {{0, 0x12}}},
        ReadCase{"AtmelGeneric16StoresLowByteFirst", {"000010:ABCD"}, 64, 0, {{0x20, 0xCD}, {0x21, 0xAB}}},
        ReadCase{"AtmelGeneric16BeyondImage", {"000000:1234", "000004:5678"}, 8, -1, {{0, 0x34}, {1, 0x12}}},
        ReadCase{"AtmelGeneric8", {"0005:12", "000f:ab"}, 16, 0, {{5, 0x12}, {15, 0xAB}}},
        ReadCase{"AtmelBst", {"00010010", "11111111", "10000000"}, 16, 0, {{0, 0x12}, {2, 0x80}}},
        ReadCase{"BlankLinesOnlyLoadNothing", {"", ""}, 16, 0, {}},
        ReadCase{"UnknownFormatReadsNothing", {"hello"}, 16, -1, {}},
        ReadCase{"NoLines", {}, 16, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileReaders, LoadFromFileNamesTheImage) {
    TempDir dir;
    const std::string path = dir.File("app.hex");
    WriteBytes(path, ":0100000012ED\n:00000001FF\n");
    THexList image;
    image.SetSize(16);
    EXPECT_EQ(TFileLoader::LoadFromFile(path, image), 0);
    EXPECT_EQ(image.FileName, path);
    EXPECT_EQ(image.GetValue(0), 0x12);
    EXPECT_THROW(TFileLoader::LoadFromFile(dir.File("missing.hex"), image), EISPException);
}

TEST(FileReaders, BinaryFileOfHexDigitsLoadsAsDigitPairs) {
    struct Case {
        std::string bytes;
        std::uint32_t size;
        int result;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"1A2B", 4, 0, {0x1A, 0x2B, 0xFF, 0xFF}},
        {"1a2b3", 5, 0, {0x1A, 0x2B, 0xFF, 0xFF, 0xFF}},
        {"1A2B\r\n", 6, 0, {'1', 'A', '2', 'B', '\r', '\n'}},
        {std::string("\x00\x01\xFE", 3), 4, 0, {0x00, 0x01, 0xFE, 0xFF}},
        {"", 2, 0, {0xFF, 0xFF}},
        {"00112233", 4, -1, {}},
        {std::string(5, '\x01'), 4, -1, {}},
    };
    TempDir dir;
    const std::string path = dir.File("image.bin");
    for (const Case& c : cases) {
        WriteBytes(path, c.bytes);
        THexList image;
        image.SetSize(c.size);
        image.SetValue(0, 0x42);
        image.FileName = "before";
        EXPECT_EQ(TFileLoader::LoadBinary(path, image), c.result) << c.bytes;
        if (c.result != 0) {
            EXPECT_EQ(image.FileName, "before") << "a file longer than the image changes nothing";
            EXPECT_EQ(image.GetValue(0), 0x42);
            continue;
        }
        EXPECT_EQ(image.FileName, path);
        for (std::uint32_t a = 0; a < c.size; ++a) EXPECT_EQ(image.GetValue(a), c.expected[a]) << c.bytes;
    }
    THexList image;
    image.SetSize(4);
    EXPECT_THROW(TFileLoader::LoadBinary(dir.File("missing.bin"), image), EISPException);
}

namespace {

// Files made by srec_cat. sparse.*: two blocks, 0x0000-0x0044 and
// 0x1FFE8-0x20030 (over a 64 KB boundary), each byte a * 7 + 3: Intel HEX with
// extended linear address records, S-records with a header, S1 and S2 records
// and a count record, and Extended Tektronix with eight-digit addresses and no
// termination record. pattern.*: the 0x50 bytes i * 7 + 3 from 0x1234 with the
// start address 0x1234, in each text format srec_cat writes with checksums, each
// with its end record.
std::string DataFile(const char* name) {
    return (std::filesystem::path(TELVARI_TEST_DATA).parent_path() / "core" / "data" / name).string();
}

struct SrecCatFile {
    const char* name;
    const char* srecFormat;
    int code;
};

constexpr SrecCatFile SrecCatFiles[] = {
    {"sparse.hex", "-intel", ftIntelHex32},
    {"sparse.s19", "-motorola", ftMotorolaS2},
    {"sparse.tek", "-tektronix-extended", ftExtTektronix},
    {"pattern.hex", "-intel", ftIntelHex32},
    {"pattern.s19", "-motorola", ftMotorolaS1},
    {"pattern.s28", "-motorola", ftMotorolaS2},
    {"pattern.s37", "-motorola", ftMotorolaS3},
    {"pattern.tek", "-tek", ftTektronix},
    {"pattern.xtek", "-tektronix-extended", ftExtTektronix},
};

constexpr std::uint32_t SrecCatImageSize = 0x20100;

std::uint8_t ExpectedByte(const std::string& name, std::uint32_t a) {
    if (name.starts_with("sparse")) {
        const bool data = a < 0x45 || (a >= 0x1FFE8 && a < 0x20031);
        return data ? static_cast<std::uint8_t>(a * 7 + 3) : 0xFF;
    }
    const bool data = a >= 0x1234 && a < 0x1234 + 0x50;
    return data ? static_cast<std::uint8_t>((a - 0x1234) * 7 + 3) : 0xFF;
}

void ExpectSrecCatImage(const std::string& name, const THexList& image) {
    for (std::uint32_t a = 0; a < image.GetSize(); ++a)
        ASSERT_EQ(image.GetValue(a), ExpectedByte(name, a)) << "address " << a;
}

std::string Lines(const TLines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Replaces line `number` (counting from 1) of the text.
std::string WithLine(const std::string& text, std::size_t number, const std::string& line) {
    TLines lines = SplitLines(text);
    lines.at(number - 1) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Every way a file reaches the readers refuses it with the message and leaves
// the image as it was: detection alone, a load into an image holding data, and
// a load into a cleared image, which takes the records before the damaged line
// on the way.
void ExpectRefusedEveryWay(const std::string& path, const std::string& message) {
    try {
        TFileLoader::GetFileType(path);
        ADD_FAILURE() << "not refused";
    } catch (const EFileLoader& e) {
        EXPECT_EQ(e.what(), message);
    }
    THexList image;
    image.SetSize(SrecCatImageSize);
    image.SetValue(0, 0x42);
    image.FileName = "before";
    EXPECT_THROW(TFileLoader::LoadFromFile(path, image), EFileLoader);
    EXPECT_EQ(image.FileName, "before");
    EXPECT_EQ(image.GetValue(0), 0x42);
    THexList cleared;
    cleared.SetSize(SrecCatImageSize);
    cleared.FileName = "before";
    EXPECT_THROW(TFileLoader::LoadFromFile(path, cleared), EFileLoader);
    EXPECT_EQ(cleared.FileName, "before");
    EXPECT_EQ(cleared.GetUsedSize(), 0u);
    THexList fromLines;
    fromLines.SetSize(SrecCatImageSize);
    EXPECT_THROW(TFileLoader::LoadFromStrings(fromLines, SplitLines(ReadBytes(path))), EFileLoader);
}

}  // namespace

// srec_cat reads each file to the same bytes, where it is installed.
TEST(FileReaders, FilesMadeBySrecCatLoadWithTheirChecksums) {
    const bool haveSrecCat = telvari::test::HaveSrecCat();
    TempDir dir;
    for (const SrecCatFile& file : SrecCatFiles) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(TFileLoader::GetFileType(DataFile(file.name)), file.code);
        THexList image;
        image.SetSize(SrecCatImageSize);
        ASSERT_EQ(TFileLoader::LoadFromFile(DataFile(file.name), image), 0);
        ExpectSrecCatImage(file.name, image);
        if (!haveSrecCat) continue;
        const auto theirs = telvari::test::SrecCatImage(DataFile(file.name), file.srecFormat, SrecCatImageSize, dir);
        ASSERT_TRUE(theirs) << "srec_cat refuses its own file";
        const auto ours = image.Values();
        ASSERT_EQ(*theirs, std::string(ours.begin(), ours.end()));
    }
    if (!haveSrecCat) GTEST_SKIP() << "srec_cat is not installed: the files were held against their known bytes only";
}

// One changed digit in an address, in data or in a checksum breaks the record's
// checksum in every format that has one; the message names the line as srec_cat
// does.
TEST(FileReaders, AChangedDigitIsAChecksumErrorInItsLine) {
    struct Change {
        const char* file;
        const char* srecFormat;
        const char* formatName;
        std::size_t line;
        // Digits of the address, the data and the checksum, by their positions
        // in the line; a position below 0 counts from the line's end.
        std::vector<int> digits;
    };
    const Change changes[] = {
        {"pattern.hex", "-intel", "Intel HEX", 3, {4, 12, -1}},
        {"pattern.s19", "-motorola", "Motorola S-record", 3, {5, 12, -1}},
        {"pattern.s28", "-motorola", "Motorola S-record", 3, {7, 12, -1}},
        {"pattern.s37", "-motorola", "Motorola S-record", 3, {9, 14, -1}},
        {"pattern.tek", "-tek", "Tektronix", 2, {3, 12, 8, -1}},
        {"pattern.xtek", "-tektronix-extended", "Extended Tektronix", 2, {10, 18, 5}},
        // End records, which have no data.
        {"pattern.hex", "-intel", "Intel HEX", 6, {3, -2}},
        {"pattern.s37", "-motorola", "Motorola S-record", 6, {9, -1}},
        {"pattern.tek", "-tek", "Tektronix", 4, {2, -1}},
        {"pattern.xtek", "-tektronix-extended", "Extended Tektronix", 4, {10, 4}},
    };
    const bool haveSrecCat = telvari::test::HaveSrecCat();
    TempDir dir;
    const std::string path = dir.File("changed");
    for (const Change& c : changes) {
        const std::string text = ReadBytes(DataFile(c.file));
        const std::string line = SplitLines(text).at(c.line - 1);
        for (const int digit : c.digits) {
            const std::size_t at = static_cast<std::size_t>(digit < 0 ? static_cast<int>(line.size()) + digit : digit);
            SCOPED_TRACE(std::string(c.file) + " line " + std::to_string(c.line) + " digit " + std::to_string(at));
            std::string changed = line;
            changed[at] = "123456789ABCDEF0"[record::DigitValue(changed[at])];
            WriteBytes(path, WithLine(text, c.line, changed));
            ExpectRefusedEveryWay(path, std::string("Damaged ") + c.formatName + " file: checksum error in line " +
                                            std::to_string(c.line));
            if (!haveSrecCat) continue;
            const auto run = telvari::test::RunSrecCat({path, c.srecFormat, "-o", dir.File("out"), "-binary"},
                                                       dir.File("errors"));
            EXPECT_NE(run.exitCode, 0) << "srec_cat takes the file";
            EXPECT_NE(run.errors.find(": " + std::to_string(c.line) + ": "), std::string::npos) << run.errors;
            EXPECT_NE(run.errors.find("checksum"), std::string::npos) << run.errors;
        }
    }
    if (!haveSrecCat) GTEST_SKIP() << "srec_cat is not installed: its reading of the files was not compared";
}

// Digits are read in either case in every format; the record letters stay as
// the formats spell them.
TEST(FileReaders, LowerCaseDigitsLoadTheSameImage) {
    TempDir dir;
    for (const auto& [name, code] : {std::pair{"sparse.hex", ftIntelHex32}, std::pair{"sparse.s19", ftMotorolaS2},
                                     std::pair{"sparse.tek", ftExtTektronix}}) {
        SCOPED_TRACE(name);
        std::string text = ReadBytes(DataFile(name));
        for (char& c : text) {
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        }
        const std::string path = dir.File(name);
        WriteBytes(path, text);
        EXPECT_EQ(TFileLoader::GetFileType(path), code);
        THexList image;
        image.SetSize(0x20100);
        ASSERT_EQ(TFileLoader::LoadFromFile(path, image), 0);
        ExpectSrecCatImage(name, image);
    }
}

TEST(FileReaders, ByteOrderMarkCrLfAndBlanksAtLineEndsLoadTheSameImage) {
    TempDir dir;
    for (const char* name : {"sparse.hex", "sparse.s19"}) {
        SCOPED_TRACE(name);
        std::string text = "\xEF\xBB\xBF";
        for (const auto& line : SplitLines(ReadBytes(DataFile(name)))) text += line + " \t\r\n";
        const std::string path = dir.File(name);
        WriteBytes(path, text);
        THexList image;
        image.SetSize(0x20100);
        ASSERT_EQ(TFileLoader::LoadFromFile(path, image), 0);
        ExpectSrecCatImage(name, image);
    }
}

TEST(FileReaders, DamagedCopiesOfSrecCatFilesAreRefusedByLine) {
    const std::string hex = ReadBytes(DataFile("sparse.hex"));
    const std::string s19 = ReadBytes(DataFile("sparse.s19"));
    const std::string hexLine9 = SplitLines(hex)[8];
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"IntelTruncatedAtTheEnd", hex.substr(0, hex.find(hexLine9) + hexLine9.size() - 5),
         "Damaged Intel HEX file: line 9 is not a valid record"},
        {"IntelDataDigitChanged",
         WithLine(hex, 2, ":20000000030A11181F262D343B424950575E656C737A81888F969DA4ABB2B9C0C7CED5DDF0"),
         "Damaged Intel HEX file: checksum error in line 2"},
        {"MotorolaDataDigitChanged",
         WithLine(s19, 5, "S22401FFE85B626970777E858C939AA1A8AFB6BDC4CBD2D9E0E7EEF5FC030A11181F262D3503"),
         "Damaged Motorola S-record file: checksum error in line 5"},
        {"MotorolaS4Record", WithLine(s19, 8, "S4030006F6"),
         "Damaged Motorola S-record file: line 8 is not a valid record"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("damaged");
        WriteBytes(path, c.text);
        ExpectRefusedEveryWay(path, c.message);
    }
}

// The records after an end record are a file that goes on, such as two files
// joined, or one whose data record lost its type digit, which no checksum
// covers, to an end record's: its data must not be dropped unseen. Text that
// holds no data record may follow the end. srec_cat reads on after the end of
// every format but Intel HEX, with a warning.
TEST(FileReaders, DataAfterAnEndRecordRefusesTheFile) {
    struct Ended {
        const char* file;
        const char* srecFormat;
        const char* formatName;
        // The first data record of the file's second copy, joined after it.
        std::size_t secondData;
    };
    const Ended files[] = {
        {"pattern.hex", "-intel", "Intel HEX", 8},
        {"pattern.s19", "-motorola", "Motorola S-record", 8},
        {"pattern.s28", "-motorola", "Motorola S-record", 8},
        {"pattern.s37", "-motorola", "Motorola S-record", 8},
        {"pattern.tek", "-tek", "Tektronix", 5},
        {"pattern.xtek", "-tektronix-extended", "Extended Tektronix", 5},
    };
    const bool haveSrecCat = telvari::test::HaveSrecCat();
    TempDir dir;
    const std::string path = dir.File("ended");
    for (const Ended& f : files) {
        SCOPED_TRACE(f.file);
        const std::string text = ReadBytes(DataFile(f.file));
        const std::size_t end = SplitLines(text).size();
        WriteBytes(path, text + text);
        ExpectRefusedEveryWay(path, std::string("Damaged ") + f.formatName + " file: line " +
                                        std::to_string(f.secondData) + " holds data after the end record in line " +
                                        std::to_string(end));
        if (haveSrecCat && std::string(f.srecFormat) != "-intel") {
            const auto run = telvari::test::RunSrecCat({path, f.srecFormat, "-o", dir.File("out"), "-binary"},
                                                       dir.File("errors"));
            EXPECT_NE(run.errors.find("termination record should be last"), std::string::npos) << run.errors;
        }

        // Blank lines and an end-of-file mark hold no record.
        WriteBytes(path, text + "\r\n\x1A\r\n");
        EXPECT_GT(TFileLoader::GetFileType(path), 0);
        THexList cleared;
        THexList holdingData;
        THexList fromLines;
        for (THexList* image : {&cleared, &holdingData, &fromLines}) image->SetSize(SrecCatImageSize);
        holdingData.SetValue(0, 0x42);
        EXPECT_EQ(TFileLoader::LoadFromFile(path, cleared), 0);
        EXPECT_EQ(TFileLoader::LoadFromFile(path, holdingData), 0);
        EXPECT_EQ(TFileLoader::LoadFromStrings(fromLines, SplitLines(ReadBytes(path))), 0);
        for (const THexList* image : {&cleared, &holdingData, &fromLines}) ExpectSrecCatImage(f.file, *image);
    }
    if (!haveSrecCat) GTEST_SKIP() << "srec_cat is not installed: its reading of the joined files was not compared";
}

// A data record whose type digit turned into an end record's keeps its data,
// which no end record has: wherever it stands, the file is refused at it.
TEST(FileReaders, AnEndRecordHoldingDataIsNoRecord) {
    TempDir dir;
    const std::string path = dir.File("damaged type");
    for (const auto& [name, type] : {std::pair{"pattern.s19", '9'}, std::pair{"pattern.s28", '8'},
                                     std::pair{"pattern.s37", '7'}}) {
        const std::string text = ReadBytes(DataFile(name));
        for (const std::size_t line : {2u, 4u}) {
            SCOPED_TRACE(std::string(name) + " line " + std::to_string(line));
            std::string changed = SplitLines(text).at(line - 1);
            changed[1] = type;
            WriteBytes(path, WithLine(text, line, changed));
            ExpectRefusedEveryWay(path, "Damaged Motorola S-record file: line " + std::to_string(line) +
                                            " is not a valid record");
        }
    }
}

// A record file that an editor saved as UTF-16, little- or big-endian, with or
// without a byte-order mark, is refused as what it is, as srec_cat refuses it,
// rather than loaded as a binary image of its text.
TEST(FileReaders, RecordFilesSavedAsUtf16AreRefused) {
    const bool haveSrecCat = telvari::test::HaveSrecCat();
    TempDir dir;
    const std::string path = dir.File("utf16");
    for (const auto& [name, srecFormat, formatName] : {std::tuple{"pattern.hex", "-intel", "Intel HEX"},
                                                       std::tuple{"pattern.s19", "-motorola", "Motorola S-record"}}) {
        const std::string text = ReadBytes(DataFile(name));
        for (const char* encoding : {"UTF-16LE", "UTF-16BE"}) {
            for (const bool mark : {false, true}) {
                SCOPED_TRACE(std::string(name) + " " + encoding + (mark ? " with" : " without") + " byte-order mark");
                const auto utf16 = telvari::test::Iconv((mark ? "\xEF\xBB\xBF" : "") + text, encoding, dir);
                if (!utf16) GTEST_SKIP() << "iconv is not installed";
                ASSERT_EQ(utf16->size(), 2 * text.size() + (mark ? 2 : 0));
                WriteBytes(path, *utf16);
                ExpectRefusedEveryWay(path, std::string(formatName) + " file saved as UTF-16 text:" +
                                                " save it as ASCII or UTF-8 text to load it");
                if (!haveSrecCat) continue;
                const auto run = telvari::test::RunSrecCat({path, srecFormat, "-o", dir.File("out"), "-binary"},
                                                           dir.File("errors"));
                EXPECT_NE(run.exitCode, 0) << "srec_cat takes the file";
            }
        }
    }
    if (!haveSrecCat) GTEST_SKIP() << "srec_cat is not installed: its refusal was not compared";
}

// Line breaks alone are lines that hold nothing: a load leaves the image erased,
// as the operator sees the file, instead of storing the line breaks' bytes.
TEST(FileReaders, AFileOfLineBreaksAloneLoadsNothing) {
    TempDir dir;
    const std::string path = dir.File("line breaks");
    for (const std::string text : {"\n", "\r\n\r\n\r\n", "\r", "\xEF\xBB\xBF\r\n", " \t\n\n"}) {
        SCOPED_TRACE(::testing::PrintToString(text));
        WriteBytes(path, text);
        EXPECT_EQ(TFileLoader::GetFileType(path), ftAtmelGeneric16);
        THexList cleared;
        THexList holdingData;
        for (THexList* image : {&cleared, &holdingData}) image->SetSize(16);
        holdingData.SetValue(0, 0x0A);
        EXPECT_EQ(TFileLoader::LoadFromFile(path, cleared), 0);
        EXPECT_EQ(TFileLoader::LoadFromFile(path, holdingData), 0);
        for (const THexList* image : {&cleared, &holdingData}) EXPECT_EQ(image->GetUsedSize(), 0u);
        EXPECT_EQ(holdingData.FileName, path);
    }
}

namespace {

// An S-record of the type with the address and data bytes given.
std::string SRecord(int type, std::uint32_t address, int addressBytes, const std::vector<std::uint8_t>& data = {}) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = "S" + std::to_string(type);
    for (const std::uint8_t b : bytes) {
        sum += b;
        line += record::UpperDigits[b >> 4];
        line += record::UpperDigits[b & 0xF];
    }
    const auto checksum = static_cast<std::uint8_t>(~sum);
    return line + record::UpperDigits[checksum >> 4] + record::UpperDigits[checksum & 0xF];
}

// Where srec_cat is installed, it refuses the file exactly when we do, for a
// count that disagrees, and otherwise reads the bytes we read.
void ExpectSrecCatReadsAsWeDo(const std::string& path, const char* srecFormat, const THexList* ours,
                              const TempDir& dir) {
    if (!telvari::test::HaveSrecCat()) return;
    const auto theirs = telvari::test::SrecCatImage(path, srecFormat, ours ? ours->GetSize() : 16, dir);
    if (!ours) {
        EXPECT_FALSE(theirs) << "srec_cat reads the file";
        return;
    }
    ASSERT_TRUE(theirs) << "srec_cat refuses the file";
    const auto values = ours->Values();
    EXPECT_EQ(*theirs, std::string(values.begin(), values.end()));
}

}  // namespace

// An S5 or S6 record, which srec_cat writes by default, gives the number of S1,
// S2 and S3 records before it in 16 or 24 bits: a file that lost a data record
// is refused at the count, not loaded with the record's bytes left erased.
TEST(FileReaders, ARecordCountThatDisagreesRefusesTheFile) {
    const std::string s19 = ReadBytes(DataFile("pattern.s19"));
    std::string lostLine;
    for (const auto& line : SplitLines(s19)) {
        if (line != SplitLines(s19).at(2)) lostLine += line + "\n";
    }
    // 65537 data records: the S5 count of 1 is their number in 16 bits.
    std::string wrapped;
    for (std::uint32_t a = 0; a <= 0x10000; ++a) wrapped += SRecord(a < 0x10000 ? 1 : 2, a, a < 0x10000 ? 2 : 3, {0x5A}) + "\n";
    const struct {
        const char* name;
        std::string text;
        std::uint32_t size;
        const char* refusal;
    } cases[] = {
        {"AsSrecCatWroteIt", s19, 0x2000, nullptr},
        {"ADataRecordLost", lostLine, 0x2000,
         "Damaged Motorola S-record file: line 4 counts 3 data records, the file holds 2 before it"},
        {"CountTooSmall", Lines({SRecord(1, 0, 2, {1}), SRecord(1, 1, 2, {2}), SRecord(5, 1, 2), SRecord(9, 0, 2)}), 16,
         "Damaged Motorola S-record file: line 3 counts 1 data records, the file holds 2 before it"},
        {"CountsAsTheFileGoes",
         Lines({SRecord(5, 0, 2), SRecord(1, 0, 2, {1}), SRecord(5, 1, 2), SRecord(2, 1, 3, {2}), SRecord(6, 2, 3)}), 16,
         nullptr},
        {"CountBeforeItsRecord", Lines({SRecord(5, 1, 2), SRecord(1, 0, 2, {1})}), 16,
         "Damaged Motorola S-record file: line 1 counts 1 data records, the file holds 0 before it"},
        {"S6CountTooLarge", Lines({SRecord(1, 0, 2, {1}), SRecord(6, 2, 3), SRecord(9, 0, 2)}), 16,
         "Damaged Motorola S-record file: line 2 counts 2 data records, the file holds 1 before it"},
        {"CountOnly", Lines({SRecord(5, 0, 2)}), 16, nullptr},
        {"CountIn16Bits", wrapped + SRecord(5, 1, 2) + "\n", 0x10001, nullptr},
    };
    TempDir dir;
    const std::string path = dir.File("counted.s19");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.text);
        THexList image;
        image.SetSize(c.size);
        if (!c.refusal) {
            EXPECT_GT(TFileLoader::GetFileType(path), 0);
            EXPECT_EQ(TFileLoader::LoadFromFile(path, image), 0);
            ExpectSrecCatReadsAsWeDo(path, "-motorola", &image, dir);
            continue;
        }
        ExpectRefusedEveryWay(path, c.refusal);
        ExpectSrecCatReadsAsWeDo(path, "-motorola", nullptr, dir);
        if (telvari::test::HaveSrecCat()) {
            const auto run = telvari::test::RunSrecCat({path, "-motorola", "-o", dir.File("out"), "-binary"},
                                                       dir.File("errors"));
            EXPECT_NE(run.errors.find("data record count mismatch"), std::string::npos) << run.errors;
        }
    }
}

namespace {

// The line with its Extended Tektronix checksum made right for its characters.
std::string WithExtTektronixChecksum(std::string line) {
    unsigned sum = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (i != 4 && i != 5) sum += record::DigitValue(line[i]);
    }
    line[4] = record::UpperDigits[(sum >> 4) & 0xF];
    line[5] = record::UpperDigits[sum & 0xF];
    return line;
}

}  // namespace

// Every Extended Tektronix record is checked for its length and checksum, the
// symbol records that store nothing too. counter.tek is avr-objcopy -O tekhex
// of an avr-gcc program, with its section and symbol records; counter.bin is
// avr-objcopy -O binary of the same program. srec_cat reads no symbol records:
// where a case does without them, it refuses what we refuse.
TEST(FileReaders, ExtendedTektronixRecordsAreAllChecked) {
    const std::string tek = ReadBytes(DataFile("counter.tek"));
    const std::string bin = ReadBytes(DataFile("counter.bin"));
    TempDir dir;
    {
        const std::string path = dir.File("counter.tek");
        WriteBytes(path, tek);
        THexList image;
        image.SetSize(1024);
        EXPECT_EQ(TFileLoader::GetFileType(path), ftExtTektronix);
        ASSERT_EQ(TFileLoader::LoadFromFile(path, image), 0);
        for (std::uint32_t a = 0; a < image.GetSize(); ++a)
            ASSERT_EQ(image.GetValue(a), a < bin.size() ? static_cast<std::uint8_t>(bin[a]) : 0xFF) << a;
    }
    TLines withoutSymbols;
    for (const auto& line : SplitLines(tek)) {
        if (line[3] != '3') withoutSymbols.push_back(line);
    }
    const TLines pattern = SplitLines(ReadBytes(DataFile("pattern.xtek")));
    const auto changed = [](TLines lines, std::size_t number, const std::string& line) {
        lines.at(number - 1) = line;
        return lines;
    };
    const std::size_t mainLine = 37;
    const std::string mainSymbol = SplitLines(tek).at(mainLine - 1);
    ASSERT_EQ(mainSymbol, "%143E75.text34main290");
    const struct {
        const char* name;
        TLines lines;
        const char* refusal;
        // Whether the file holds only records that srec_cat reads.
        bool srecCatCompares;
    } cases[] = {
        {"SymbolNameChanged", changed(SplitLines(tek), mainLine, "%143E75.text34mair290"),
         "Damaged Extended Tektronix file: checksum error in line 37", false},
        {"SymbolRecordCutShort", changed(SplitLines(tek), mainLine, "%143E75.text34main29"),
         "Damaged Extended Tektronix file: line 37 is not a valid record", false},
        {"SymbolOfAnotherAlphabet",
         changed(SplitLines(tek), mainLine, WithExtTektronixChecksum("%143E75.text34ma-n290")),
         "Damaged Extended Tektronix file: line 37 is not a valid record", false},
        // Its checksum begins with 3, which then reads as the type digit.
        {"DataRecordLostItsTypeDigit", changed(withoutSymbols, 3, "%48" + withoutSymbols.at(2).substr(4)),
         "Damaged Extended Tektronix file: line 3 is not a valid record", true},
        {"AddressLengthZero", changed(pattern, 1, WithExtTektronixChecksum("%4E6EA0" + pattern.at(0).substr(7))),
         "Damaged Extended Tektronix file: line 1 is not a valid record", true},
        {"AddressLengthNine", changed(pattern, 1, WithExtTektronixChecksum("%4E6EA9" + pattern.at(0).substr(7))),
         "Damaged Extended Tektronix file: line 1 is not a valid record", true},
        {"AddressLengthEight", pattern, nullptr, true},
        {"WithoutSymbols", withoutSymbols, nullptr, true},
    };
    const std::string path = dir.File("changed.tek");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, Lines(c.lines));
        THexList image;
        image.SetSize(0x2000);
        if (c.refusal) {
            ExpectRefusedEveryWay(path, c.refusal);
        } else {
            EXPECT_EQ(TFileLoader::LoadFromFile(path, image), 0);
        }
        if (c.srecCatCompares) ExpectSrecCatReadsAsWeDo(path, "-tektronix-extended", c.refusal ? nullptr : &image, dir);
    }
}

// Line breaks and record characters turn up in any binary file, and the first
// bytes of a saved image may well spell the start of a record; but only a whole
// record with its checksum right makes a file a text format. blink.bin is
// avr-objcopy -O binary of a small avr-gcc program.
TEST(FileReaders, BinaryFilesAreStillBinary) {
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string erased(500, '\xFF');
    const std::string startsLikeRecords[] = {
        noise,
        ReadBytes(DataFile("blink.bin")),
        ":10\x0C\x94\r\n" + noise,
        "%\r\n" + noise,
        "0005:\x94\n" + noise,
        std::string(":0100000012ED\0\r\n", 16) + noise,
        "S\x0C\x94\x34\x00\n:00000001FE\n" + noise,
        // EEPROM images: text of the program's own, then erased bytes.
        "S1234\r" + erased,
        ":1F\r" + erased,
        "%12AB\r" + erased,
        "/0010\r" + erased,
        "12:34\r" + erased,
    };
    TempDir dir;
    const std::string path = dir.File("image.bin");
    for (const std::string& bytes : startsLikeRecords) {
        SCOPED_TRACE(bytes.substr(0, 8));
        WriteBytes(path, bytes);
        EXPECT_LE(TFileLoader::GetFileType(path), 0);
        THexList image;
        image.SetSize(8192);
        ASSERT_EQ(TFileLoader::LoadBinary(path, image), 0);
        for (std::size_t a = 0; a < bytes.size(); ++a)
            ASSERT_EQ(image.GetValue(static_cast<std::uint32_t>(a)), static_cast<std::uint8_t>(bytes[a]));
    }
}

namespace {

// What a load did: its result or refusal, and the image after it.
struct LoadOutcome {
    int result = 0;
    std::string refusal;
    std::string image;

    bool operator==(const LoadOutcome&) const = default;
};

void PrintTo(const LoadOutcome& o, std::ostream* os) {
    *os << "result " << o.result << " refusal \"" << o.refusal << "\" image of " << o.image.size() << " bytes";
}

LoadOutcome Outcome(THexList& image, const std::function<int()>& load) {
    LoadOutcome outcome;
    try {
        outcome.result = load();
    } catch (const EFileLoader& e) {
        outcome.refusal = e.what();
    }
    const auto values = image.Values();
    outcome.image.assign(values.begin(), values.end());
    return outcome;
}

// The text of a file of each text format holding an image of random bytes with
// holes, as far as the format addresses; Atmel BST, which has no writer, a line
// a byte.
std::string FileOfRandomImage(int saveFormat, std::uint32_t size, const TempDir& dir) {
    std::mt19937 random(static_cast<unsigned>(saveFormat));
    THexList image;
    image.SetSize(size);
    for (std::uint32_t a = 0; a < size; ++a) {
        if (a / 200 % 5 != 4) image.SetValue(a, static_cast<std::uint8_t>(random()));
    }
    if (saveFormat == 0) {
        std::string text;
        for (const std::uint8_t byte : image.Values()) {
            for (int bit = 7; bit >= 0; --bit) text += (byte >> bit & 1) != 0 ? '1' : '0';
            text += "\r\n";
        }
        return text;
    }
    const std::string path = dir.File("written");
    EXPECT_EQ(TFileLoader::SaveToFile(path, image, saveFormat), 0);
    return ReadBytes(path);
}

// The text with each line break one of LF, CR, CRLF or blanks and CRLF, blank
// lines here and there, and the hexadecimal letters after each line's first
// character in either case.
std::string WithMixedLineBreaks(const std::string& text, std::mt19937& random) {
    const char* const breaks[] = {"\n", "\r", "\r\n", " \t\r\n"};
    std::string mixed;
    for (std::string line : SplitLines(text)) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            const bool small = random() % 2 == 0;
            if (line[i] >= 'A' && line[i] <= 'F' && small) line[i] = static_cast<char>(line[i] - 'A' + 'a');
        }
        mixed += line + breaks[random() % 4];
        if (random() % 50 == 0) mixed += "\n";
    }
    return mixed;
}

}  // namespace

// A file's record lines are decoded where they stand in the read buffer while a
// whole record is ahead, and split one by one elsewhere; both ways, and across
// the buffer's refills, a file loads into a cleared image and into one holding
// data as its lines given in memory do, whatever its line breaks and wherever
// it is damaged: the same result or refusal and the same image.
TEST(FileReaders, FilesLoadAsTheirLinesInMemoryDo) {
    const struct {
        const char* name;
        int saveFormat;
        std::uint32_t size;
    } formats[] = {
        {"IntelHex", sfIntelHex, 0x18000},          {"Motorola", sfMotorola, 0x18000},
        {"ExtendedTektronix", sfExtTektronix, 0x18000}, {"Tektronix", sfTektronix, 0x10000},
        {"AtmelGeneric16", sfAtmelGeneric16, 0x8000}, {"AtmelGeneric8", sfAtmelGeneric8, 0x6000},
        {"AtmelBST", 0, 0x6000},
    };
    TempDir dir;
    const std::string path = dir.File("file");
    std::mt19937 random(11);
    for (const auto& format : formats) {
        const std::string written = FileOfRandomImage(format.saveFormat, format.size, dir);
        const std::string mixed = WithMixedLineBreaks(written, random);
        ASSERT_GT(mixed.size(), 2u * 64 * 1024) << format.name;
        std::vector<std::pair<std::string, std::string>> texts{{"AsWritten", written}, {"MixedLineBreaks", mixed}};
        // Damage near the first refill of the buffer and anywhere else: a
        // changed digit, a character that is no digit, a lost line break.
        for (int i = 0; i < 12; ++i) {
            const std::size_t near = i < 4 ? 64 * 1024 - 300 + random() % 600 : random() % mixed.size();
            const char changes[] = {'7', 'G', '\0'};
            const char change = changes[i % 3];
            const std::size_t at = mixed.find_first_of(change == '\0' ? "\r\n" : "0123456789ABCDEFabcdef", near);
            if (at == std::string::npos) continue;
            std::string damaged = mixed;
            if (change == '\0')
                damaged.erase(at, 1);
            else
                damaged[at] = damaged[at] == change ? '3' : change;
            texts.emplace_back("Damaged at " + std::to_string(at), damaged);
        }
        for (const auto& [name, text] : texts) {
            SCOPED_TRACE(std::string(format.name) + " " + name);
            WriteBytes(path, text);
            THexList fromLines;
            THexList cleared;
            THexList holdingData;
            for (THexList* image : {&fromLines, &cleared, &holdingData}) image->SetSize(0x20000);
            for (std::uint32_t a = 0; a < 0x20000; a += 3) holdingData.SetValue(a, 0x42);
            const TLines lines = SplitLines(text);
            const LoadOutcome expected =
                Outcome(fromLines, [&] { return TFileLoader::LoadFromStrings(fromLines, lines); });
            EXPECT_EQ(Outcome(cleared, [&] { return TFileLoader::LoadFromFile(path, cleared); }), expected);
            LoadOutcome overData =
                Outcome(holdingData, [&] { return TFileLoader::LoadFromFile(path, holdingData); });
            if (!expected.refusal.empty()) {
                // A refused file leaves the image as it was.
                THexList before;
                before.SetSize(0x20000);
                for (std::uint32_t a = 0; a < 0x20000; a += 3) before.SetValue(a, 0x42);
                const auto values = before.Values();
                EXPECT_EQ(overData.image, std::string(values.begin(), values.end()));
                overData.image = expected.image;
            }
            EXPECT_EQ(overData, expected);
        }
    }
}

// A file loaded again into the image it filled is held against the image, which
// stays as it is where it holds the file already; whatever the image held
// before, the load leaves what a load into a cleared image leaves, statuses
// normal, and gives the same result.
TEST(FileReaders, ALoadAgainLeavesWhatALoadIntoAClearedImageLeaves) {
    TempDir dir;
    const std::string path = dir.File("file");
    constexpr std::uint32_t Size = 0x20000;
    const std::string intel = FileOfRandomImage(sfIntelHex, 0x8000, dir);
    // The same record twice, the second after the records above it.
    const TLines intelLines = SplitLines(intel);
    std::string repeated;
    for (std::size_t i = 0; i + 1 < intelLines.size(); ++i) repeated += intelLines[i] + "\n";
    repeated += intelLines[3] + "\n" + intelLines.back() + "\n";
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"IntelHex", intel},
        {"IntelHexRecordRepeated", repeated},
        {"Motorola", FileOfRandomImage(sfMotorola, 0x8000, dir)},
        {"ExtendedTektronix", FileOfRandomImage(sfExtTektronix, 0x8000, dir)},
        {"Tektronix", FileOfRandomImage(sfTektronix, 0x8000, dir)},
        {"AtmelGeneric16", FileOfRandomImage(sfAtmelGeneric16, 0x4000, dir)},
        {"AtmelGeneric8", FileOfRandomImage(sfAtmelGeneric8, 0x4000, dir)},
        {"AtmelBST", FileOfRandomImage(0, 0x2000, dir)},
        // Stores beyond the image: the load gives -1 and keeps what went before.
        {"BeyondTheImage", FileOfRandomImage(sfIntelHex, 0x28000, dir)},
    };
    // What the image holds before the second load: what the first left, or
    // that with the value or the status at the address changed.
    enum class TChange { None, Value, Status };
    const struct {
        const char* name;
        TChange change;
        std::uint32_t address;
    } changes[] = {
        {"Unchanged", TChange::None, 0},          {"InTheFirstRecord", TChange::Value, 0x0002},
        {"InAHole", TChange::Value, 0x0320},      {"AfterTheData", TChange::Value, 0x1FFFF},
        {"StatusSet", TChange::Status, 0x0100},
    };
    for (const auto& file : files) {
        WriteBytes(path, file.text);
        THexList cleared;
        cleared.SetSize(Size);
        const LoadOutcome expected = Outcome(cleared, [&] { return TFileLoader::LoadFromFile(path, cleared); });
        ASSERT_TRUE(expected.refusal.empty()) << file.name;
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(file.name) + " " + change.name);
            THexList again = cleared;
            if (change.change == TChange::Value)
                again.SetValue(change.address, static_cast<std::uint8_t>(again.GetValue(change.address) ^ 0x5A));
            if (change.change == TChange::Status) again.SetStatus(change.address, ps_failed);
            EXPECT_EQ(Outcome(again, [&] { return TFileLoader::LoadFromFile(path, again); }), expected);
            EXPECT_EQ(again.GetStatus(change.address), ps_normal);
            EXPECT_EQ(again.FileName, path);
        }
    }
}
