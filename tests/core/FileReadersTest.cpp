#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "TempDir.h"
#include "core/FileLoader.h"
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
        ReadCase{"IntelStopsAtEnd", {":0100000012ED", ":00000001FF", ":0100010034CA"}, 16, 0, {{0, 0x12}}},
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
        ReadCase{"MotorolaS2CountTooSmall", {"S104000012E9", "S2031234B6"}, 16, -1, {{0, 0x12}}},
        ReadCase{"MotorolaS3CountTooSmall", {"S304000000FB"}, 16, -1, {}},
        ReadCase{"MotorolaS3AddressDoesNotWrap", {"S307FFFFFFFF1234B6"}, 64, -1, {}},
        ReadCase{"ExtendedTektronix", {"%176AC500000FFFFFFFFFF12", "%0E81E800000000"}, 16, 0, {{5, 0x12}}},
        ReadCase{"ExtendedTektronixOddDigitDropped", {"%0F6005000031234", "%0E81E800000000"}, 16, 0,
                 {{3, 0x12}, {4, 0x34}}},
        ReadCase{"ExtendedTektronixAddressLongerThanLine", {"%0A60091234"}, 16, -1, {}},
        ReadCase{"Tektronix", {"/00000606FFFFFFFFFF1299", "/00000000"}, 16, 0, {{5, 0x12}}},
        ReadCase{"TektronixCountZeroEnds", {"/000001011203", "/0001000100", "/000201033407"}, 16, 0, {{0, 0x12}}},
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

// Files made by srec_cat from two blocks, 0x0000-0x0044 and 0x1FFE8-0x20030 (over
// a 64 KB boundary), each byte a * 7 + 3: Intel HEX with extended linear address
// records, S-records with a header, S1 and S2 records and a count record, and
// Extended Tektronix with eight-digit addresses and no termination record.
std::string DataFile(const char* name) {
    return (std::filesystem::path(TELVARI_TEST_DATA).parent_path() / "core" / "data" / name).string();
}

void ExpectSrecCatImage(const THexList& image) {
    for (std::uint32_t a = 0; a < image.GetSize(); ++a) {
        const bool data = a < 0x45 || (a >= 0x1FFE8 && a < 0x20031);
        ASSERT_EQ(image.GetValue(a), data ? static_cast<std::uint8_t>(a * 7 + 3) : 0xFF) << "address " << a;
    }
}

// Replaces line `number` (counting from 1) of the text.
std::string WithLine(const std::string& text, std::size_t number, const std::string& line) {
    TLines lines = SplitLines(text);
    lines.at(number - 1) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

}  // namespace

TEST(FileReaders, FilesMadeBySrecCatLoadWithTheirChecksums) {
    for (const auto& [name, code] : {std::pair{"sparse.hex", ftIntelHex32}, std::pair{"sparse.s19", ftMotorolaS2},
                                     std::pair{"sparse.tek", ftExtTektronix}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TFileLoader::GetFileType(DataFile(name)), code);
        THexList image;
        image.SetSize(0x20100);
        ASSERT_EQ(TFileLoader::LoadFromFile(DataFile(name), image), 0);
        ExpectSrecCatImage(image);
    }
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
        ExpectSrecCatImage(image);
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
        ExpectSrecCatImage(image);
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
        try {
            TFileLoader::GetFileType(path);
            ADD_FAILURE() << "not refused";
        } catch (const EFileLoader& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        THexList image;
        image.SetSize(0x20100);
        image.SetValue(0, 0x42);
        image.FileName = "before";
        EXPECT_THROW(TFileLoader::LoadFromFile(path, image), EFileLoader);
        EXPECT_EQ(image.FileName, "before");
        EXPECT_EQ(image.GetValue(0), 0x42);
        // A cleared image takes the records before the damaged line on the way.
        THexList cleared;
        cleared.SetSize(0x20100);
        cleared.FileName = "before";
        EXPECT_THROW(TFileLoader::LoadFromFile(path, cleared), EFileLoader);
        EXPECT_EQ(cleared.FileName, "before");
        EXPECT_EQ(cleared.GetUsedSize(), 0u);
    }
}

// Line breaks and record characters turn up in any binary file; only a first
// line that is a record, or a record's mark and hexadecimal text, makes it a
// text file. blink.bin is avr-objcopy -O binary of a small avr-gcc program.
TEST(FileReaders, BinaryFilesAreStillBinary) {
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string startsLikeRecords[] = {
        noise,
        ReadBytes(DataFile("blink.bin")),
        ":10\x0C\x94\r\n" + noise,
        "%\r\n" + noise,
        "0005:\x94\n" + noise,
        std::string(":0100000012ED\0\r\n", 16) + noise,
        "S\x0C\x94\x34\x00\n:00000001FF\n" + noise,
    };
    TempDir dir;
    const std::string path = dir.File("image.bin");
    for (const std::string& bytes : startsLikeRecords) {
        WriteBytes(path, bytes);
        EXPECT_LE(TFileLoader::GetFileType(path), 0);
        THexList image;
        image.SetSize(8192);
        ASSERT_EQ(TFileLoader::LoadBinary(path, image), 0);
        for (std::size_t a = 0; a < bytes.size(); ++a)
            ASSERT_EQ(image.GetValue(static_cast<std::uint32_t>(a)), static_cast<std::uint8_t>(bytes[a]));
    }
}
