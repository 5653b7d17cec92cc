#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CombinedHex.h"

namespace telvari {
namespace {

THexList Image(std::uint32_t size, std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> bytes) {
    THexList image;
    image.SetSize(size);
    for (const auto& [address, value] : bytes) image.SetValue(address, value);
    return image;
}

std::vector<std::string> Records(const THexList& image) {
    std::vector<std::string> lines;
    HexListToIntelHex(image, lines);
    return lines;
}

TEST(ElfCombinedHexTest, RecordsEndAtTheLastByteOfEachLine) {
    struct Case {
        const char* name;
        THexList image;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"empty", Image(64, {}), {}},
        {"first byte only", Image(64, {{0, 0x12}}), {":0100000012ED"}},
        {"inner 0xFF kept, trailing dropped", Image(64, {{0, 0x01}, {2, 0x02}}), {":03000000 01FF02FB"}},
        {"empty lines give no record", Image(64, {{0x30, 0xAA}}), {":01003000AA25"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        for (std::string line : c.expected) {
            std::erase(line, ' ');
            expected.push_back(line);
        }
        EXPECT_EQ(Records(c.image), expected) << c.name;
    }
}

TEST(ElfCombinedHexTest, SecondSixtyFourKiBHasItsOwnAddressRecord) {
    const THexList image = Image(0x20000, {{0x1FFF0, 0x5A}});
    EXPECT_EQ(Records(image), (std::vector<std::string>{":020000040000FA", ":020000040001F9", ":01FFF0005AB6"}));
}

TEST(ElfCombinedHexTest, CombinedFileSplitsBackIntoItsSections) {
    const THexList flash = Image(0x8000, {{0, 0x0C}, {1, 0x94}});
    const THexList eeprom = Image(1024, {{5, 0x42}});
    const THexList noUserRow;
    TCombinedContent content{&flash, &eeprom, &noUserRow, {0xE2, 0xD9, 0xFF}, {0xFF}, {0x0F, 0x95, 0x1E}};
    const auto lines = CombinedHexLines(content);
    // The single-byte sections keep their 0xFF bytes, as avr-objcopy writes them.
    EXPECT_EQ(lines, (std::vector<std::string>{":020000000C945E", ":02000004008179", ":06000000FFFFFFFFFF42BD",
                                               ":02000004008278", ":03000000E2D9FF43", ":02000004008377",
                                               ":01000000FF00", ":02000004008476", ":030000000F951E3B",
                                               ":00000001FF"}));

    const TCombinedSplit split = SplitCombinedHex(lines);
    EXPECT_EQ(split.Flash, (std::vector<std::string>{":020000000C945E"}));
    EXPECT_EQ(split.EEPROM, (std::vector<std::string>{":06000000FFFFFFFFFF42BD"}));
    EXPECT_TRUE(split.UserRow.empty());
    ASSERT_TRUE(split.Fuses && split.Lock && split.Signature);
    EXPECT_EQ(split.Fuses->Count(), 3);
    EXPECT_EQ(split.Fuses->Byte(2), 0xFF);
    EXPECT_EQ(split.Lock->Byte(0), 0xFF);
    EXPECT_EQ(split.Signature->Byte(0), 0x0F);
    EXPECT_EQ(split.Signature->Byte(2), 0x1E);
}

// Earlier versions cut a section's record at its last byte other than 0xFF and
// wrote a section of nothing but 0xFF as its marker alone.
TEST(ElfCombinedHexTest, BytesPastTheRecordOfASectionAreErased) {
    const struct {
        const char* Record;
        int Count;
        std::vector<int> Bytes;  // offsets 0 to 3
    } cases[] = {
        {":03000000E2D9FF43", 3, {0xE2, 0xD9, 0xFF, 0xFF}},
        {":01000000E21D", 1, {0xE2, 0xFF, 0xFF, 0xFF}},
        {"", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        // A record shorter than its length field, and one whose length is no number.
        {":02000000E2", 2, {0xE2, -1, 0xFF, 0xFF}},
        {":G1000000E21D", -1, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        const TByteSection section{c.Record};
        EXPECT_EQ(section.Count(), c.Count) << c.Record;
        for (std::size_t i = 0; i < c.Bytes.size(); ++i) EXPECT_EQ(section.Byte(i), c.Bytes[i]) << c.Record << " @" << i;
    }
}

TEST(ElfCombinedHexTest, SectionWithoutDataDoesNotSwallowTheNextMarker) {
    // All fuses unprogrammed: earlier versions left the fuse section empty.
    const TCombinedSplit split = SplitCombinedHex({":02000004008278", ":02000004008377", ":01000000C53A",
                                                   ":02000004008674", ":0100000011EE", ":00000001FF",
                                                   ":0100000022DD"});
    ASSERT_TRUE(split.Fuses);
    EXPECT_EQ(split.Fuses->Count(), 0);
    ASSERT_TRUE(split.Lock);
    EXPECT_EQ(split.Lock->Record, ":01000000C53A");
    EXPECT_FALSE(split.Signature);
    EXPECT_EQ(split.BootRow, (std::vector<std::string>{":0100000011EE"}));
    EXPECT_TRUE(split.Flash.empty());
}

TEST(ElfCombinedHexTest, SectionsMayComeInAnyOrder) {
    const TCombinedSplit split = SplitCombinedHex({":02000004008179", ":0100000011EE", ":02000004008575",
                                                   ":0100000022DD", ":02000004008179", ":0100010033CB"});
    EXPECT_EQ(split.EEPROM, (std::vector<std::string>{":0100000011EE", ":0100010033CB"}));
    EXPECT_EQ(split.UserRow, (std::vector<std::string>{":0100000022DD"}));
}

}  // namespace
}  // namespace telvari
