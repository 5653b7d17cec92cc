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
    TCombinedContent content{&flash, &eeprom, &noUserRow, {0xE2, 0xD9, 0xFF}, {0xFC}, {0x0F, 0x95, 0x1E}};
    const auto lines = CombinedHexLines(content);
    EXPECT_EQ(lines, (std::vector<std::string>{":020000000C945E", ":02000004008179", ":06000000FFFFFFFFFF42BD",
                                               ":02000004008278", ":02000000E2D943", ":02000004008377",
                                               ":01000000FC03", ":02000004008476", ":030000000F951E3B",
                                               ":00000001FF"}));

    const TCombinedSplit split = SplitCombinedHex(lines);
    EXPECT_EQ(split.Flash, (std::vector<std::string>{":020000000C945E"}));
    EXPECT_EQ(split.EEPROM, (std::vector<std::string>{":06000000FFFFFFFFFF42BD"}));
    EXPECT_TRUE(split.UserRow.empty());
    ASSERT_TRUE(split.FuseRecord && split.LockRecord && split.SignatureRecord);
    EXPECT_EQ(RecordLength(*split.FuseRecord), 2);
    EXPECT_EQ(RecordByte(*split.SignatureRecord, 0), 0x0F);
    EXPECT_EQ(RecordByte(*split.SignatureRecord, 2), 0x1E);
    EXPECT_EQ(RecordByte(*split.SignatureRecord, 9), -1);
}

TEST(ElfCombinedHexTest, SectionWithoutDataDoesNotSwallowTheNextMarker) {
    // All fuses unprogrammed: the writer leaves the fuse section empty.
    const TCombinedSplit split = SplitCombinedHex({":02000004008278", ":02000004008377", ":01000000C53A",
                                                   ":02000004008674", ":0100000011EE", ":00000001FF",
                                                   ":0100000022DD"});
    EXPECT_FALSE(split.FuseRecord);
    ASSERT_TRUE(split.LockRecord);
    EXPECT_EQ(*split.LockRecord, ":01000000C53A");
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
