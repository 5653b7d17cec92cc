#include <gtest/gtest.h>

#include <random>

#include "TempDir.h"
#include "core/FileLoader.h"

using namespace telvari;
using telvari::test::ReadBytes;
using telvari::test::TempDir;
using telvari::test::WriteBytes;

namespace {

THexList Image(std::uint32_t size, std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> data) {
    THexList image;
    image.SetSize(size);
    for (const auto& [address, value] : data) image.SetValue(address, value);
    return image;
}

std::string Saved(THexList& image, int format, int expectedResult = 0) {
    TempDir dir;
    const std::string path = dir.File("out");
    EXPECT_EQ(TFileLoader::SaveToFile(path, image, format), expectedResult);
    return ReadBytes(path);
}

}  // namespace

TEST(FileWriters, RecordLayoutsOfEachFormat) {
    THexList image = Image(64, {{0, 0xFF}, {5, 0x12}});
    EXPECT_EQ(Saved(image, sfIntelHex), ":06000000FFFFFFFFFF12ED\r\n:00000001FF\r\n");
    EXPECT_EQ(Saved(image, sfIntelHexFull), Saved(image, sfIntelHex));
    EXPECT_EQ(Saved(image, sfMotorola), "S1090000FFFFFFFFFF12E9\r\nS9030000FC\r\n");
    EXPECT_EQ(Saved(image, sfExtTektronix), "%176AC500000FFFFFFFFFF12\r\n%0E81E800000000\r\n");
    EXPECT_EQ(Saved(image, sfTektronix), "/00000606FFFFFFFFFF1299\r\n/00000000\r\n");
    EXPECT_EQ(Saved(image, sfAtmelGeneric8), "0005:12\r\n");
    EXPECT_EQ(Saved(image, sfAtmelGeneric16), "000002:12FF\r\n") << "byte 2w+1 comes first";
    EXPECT_EQ(image.FileName, "") << "text writers leave the file name alone";
}

TEST(FileWriters, EmptyImageGivesOnlyTheEndRecord) {
    THexList image = Image(1024, {});
    EXPECT_EQ(Saved(image, sfIntelHex), ":00000001FF\r\n");
    EXPECT_EQ(Saved(image, sfMotorola), "S9030000FC\r\n");
    EXPECT_EQ(Saved(image, sfExtTektronix), "%0E81E800000000\r\n");
    EXPECT_EQ(Saved(image, sfTektronix), "/00000000\r\n");
    EXPECT_EQ(Saved(image, sfAtmelGeneric8), "");
    EXPECT_EQ(Saved(image, sfAtmelGeneric16), "");
    THexList none;
    EXPECT_EQ(Saved(none, sfIntelHex), ":00000001FF\r\n");
}

TEST(FileWriters, RecordsDropTrailingErasedBytesOnly) {
    THexList image = Image(64, {{0x10, 0x01}, {0x2F, 0x02}});
    EXPECT_EQ(Saved(image, sfIntelHex),
              ":0100100001EE\r\n"
              ":10002000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF02DD\r\n"
              ":00000001FF\r\n");
}

TEST(FileWriters, IntelAndMotorolaAddressesAbove64K) {
    THexList image = Image(0x20000, {{0xFFF0, 0xAA}, {0x10000, 0xBB}});
    EXPECT_EQ(Saved(image, sfIntelHex),
              ":020000040000FA\r\n"
              ":01FFF000AA66\r\n"
              ":020000040001F9\r\n"
              ":01000000BB44\r\n"
              ":00000001FF\r\n");
    EXPECT_EQ(Saved(image, sfMotorola), "S104FFF0AA62\r\nS205010000BB3E\r\nS9030000FC\r\n");
}

TEST(FileWriters, SmallImageEndsWithAShorterLine) {
    THexList userRow = Image(8, {{2, 0x12}});
    EXPECT_EQ(Saved(userRow, sfIntelHex), ":03000000FFFF12ED\r\n:00000001FF\r\n");
    THexList odd = Image(8, {{7, 0x34}});
    EXPECT_EQ(Saved(odd, sfAtmelGeneric16), "000003:34FF\r\n");
    EXPECT_EQ(Saved(odd, sfAtmelGeneric8), "0007:34\r\n");
}

TEST(FileWriters, AddressFieldTooSmallFailsAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("old.tek");
    THexList large = Image(0x100010, {{0x10000, 0x01}});
    THexList huge = Image(0x100010, {{0x100000, 0x01}});
    const std::pair<THexList*, int> cases[] = {
        {&large, sfTektronix}, {&large, sfAtmelGeneric8}, {&huge, sfExtTektronix}};
    for (const auto& [image, format] : cases) {
        WriteBytes(path, "old");
        EXPECT_EQ(TFileLoader::SaveToFile(path, *image, format), 1) << format;
        EXPECT_EQ(ReadBytes(path), "old");
    }
    EXPECT_EQ(TFileLoader::SaveToFile(path, large, 9), 1);
}

TEST(FileWriters, BinaryHoldsEveryByteAndNamesTheImage) {
    TempDir dir;
    const std::string path = dir.File("flash.bin");
    THexList image = Image(1024, {{3, 0x00}});
    EXPECT_EQ(TFileLoader::SaveToFile(path, image, sfBinary), 0);
    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(bytes[3], '\0');
    EXPECT_EQ(static_cast<unsigned char>(bytes[1023]), 0xFF);
    EXPECT_EQ(image.FileName, path);
}

TEST(FileWriters, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("app.hex");
    WriteBytes(path, "old");
    THexList image = Image(16, {{0, 1}});
    telvari::test::ReadOnlyFolder readOnly(dir.Path());
    if (!readOnly.Effective()) GTEST_SKIP() << "this user writes to read-only folders";
    EXPECT_EQ(TFileLoader::SaveToFile(path, image, sfIntelHex), 1);
    EXPECT_EQ(TFileLoader::SaveBinary(path, image), 1);
    EXPECT_EQ(ReadBytes(path), "old");
}

namespace {

struct RoundTrip {
    int format;
    std::uint32_t size;
};

void PrintTo(const RoundTrip& r, std::ostream* os) { *os << "format " << r.format << ", " << r.size << " bytes"; }

class RoundTrips : public ::testing::TestWithParam<RoundTrip> {};

// Lines that are erased, partly erased at either end or inside, and full, with
// data at the very last address.
THexList ImageWithHoles(std::uint32_t size, std::uint32_t seed) {
    THexList image;
    image.SetSize(size);
    std::mt19937 random(seed);
    for (std::uint32_t line = 0; line < size; line += 16) {
        const unsigned kind = random() % 4;
        for (std::uint32_t a = line; a < std::min(size, line + 16); ++a) {
            const bool erased = kind == 0 || (kind == 1 && a % 16 < 5) || (kind == 2 && a % 16 > 9);
            if (!erased) image.SetValue(a, static_cast<std::uint8_t>(random()));
        }
    }
    image.SetValue(size - 1, 0x00);
    return image;
}

}  // namespace

TEST_P(RoundTrips, ReadBackGivesEveryByteAndTheFileName) {
    const auto [format, size] = GetParam();
    TempDir dir;
    const std::string path = dir.File("image");
    THexList original = ImageWithHoles(size, size + static_cast<std::uint32_t>(format));
    ASSERT_EQ(TFileLoader::SaveToFile(path, original, format), 0);

    THexList loaded;
    loaded.SetSize(size);
    const int code = TFileLoader::GetFileType(path);
    const int result = code > 0 ? TFileLoader::LoadFromFile(path, loaded) : TFileLoader::LoadBinary(path, loaded);
    ASSERT_EQ(result, 0) << "file type " << code;
    EXPECT_EQ(loaded.FileName, path);
    const auto a = original.Values();
    const auto b = loaded.Values();
    ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

INSTANTIATE_TEST_SUITE_P(
    AllFormats, RoundTrips, ::testing::ValuesIn([] {
        std::vector<RoundTrip> cases;
        for (int format : {sfIntelHex, sfMotorola, sfExtTektronix, sfTektronix, sfAtmelGeneric16, sfAtmelGeneric8,
                           sfBinary}) {
            const bool shortAddresses = format == sfTektronix || format == sfAtmelGeneric8;
            for (std::uint32_t size : {4u, 8u, 1000u, 4096u, 0x10000u, 0x10008u, 0x40000u, 0x60000u}) {
                if (!shortAddresses || size <= 0x10000) cases.push_back({format, size});
            }
        }
        return cases;
    }()));
