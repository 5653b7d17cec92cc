#include <gtest/gtest.h>

#include <map>

#include "TempDir.h"
#include "core/FileLoader.h"

using namespace telvari;
using telvari::test::TempDir;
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
        ReadCase{"IntelSegmentBase", {":020000021000EC", ":0200040034AAFF", ":00000001FF"}, 0x10010, 0,
                 {{0x10004, 0x34}, {0x10005, 0xAA}}},
        ReadCase{"IntelWrongChecksumsLoad", {":02000000123400", ":00000001FF"}, 16, 0, {{0, 0x12}, {1, 0x34}}},
        ReadCase{"IntelStopsAtEnd", {":0100000012ED", ":00000001FF", ":0100010034CA"}, 16, 0, {{0, 0x12}}},
        ReadCase{"IntelDataBeyondImageKeepsEarlierBytes", {":0100000012ED", ":0200070034AA00"}, 8, -1,
                 {{0, 0x12}, {7, 0x34}}},
        ReadCase{"IntelLinearRecordTooShort", {":0100000012ED", ":0100000401FA", ":0100000034CB"}, 16, -1,
                 {{0, 0x12}}},
        ReadCase{"IntelSegmentRecordTooShort", {":0100000210ED", ":0100000034CB"}, 16, -1, {}},
        ReadCase{"IntelAddressDoesNotWrap",
                 {":02000004FFFFFC", ":02000002FFFFFE", ":02FFFF0012340000", ":00000001FF"}, 64, -1, {}},
        ReadCase{"MotorolaS1AndS2", {"S00600004844521B", "S1050010123496", "S206010000AB004D", "S9030000FC"},
                 0x10010, 0, {{0x10, 0x12}, {0x11, 0x34}, {0x10000, 0xAB}, {0x10001, 0x00}}},
        ReadCase{"MotorolaS3", {"S306000100001278", "S70500000000FA"}, 0x10010, 0, {{0x10000, 0x12}}},
        ReadCase{"MotorolaCountRecordsStoreNothing", {"S1040000127F", "S5030001FB", "S9030000FC"}, 16, 0,
                 {{0, 0x12}}},
        ReadCase{"MotorolaS2CountTooSmall", {"S1040000127F", "S203123456"}, 16, -1, {{0, 0x12}}},
        ReadCase{"MotorolaS3CountTooSmall", {"S30400000000"}, 16, -1, {}},
        ReadCase{"MotorolaS3AddressDoesNotWrap", {"S307FFFFFFFF1234FF"}, 64, -1, {}},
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
