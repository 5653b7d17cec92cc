#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/TextHelpers.h"

using namespace telvari;

TEST(TextHelpers, BinaryTextToHexKeepsLeadingGroupsAndRejectsOtherCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"10011001", "99"}, {"0000", "0"}, {"00000001", "01"}, {"10000", "10"},
        {"1", "1"},         {"", ""},      {"1x", ""},         {"12", ""},
    };
    for (const auto& [bin, hex] : cases) EXPECT_EQ(BinStrToHexStr(bin), hex) << bin;
}

TEST(TextHelpers, ByteAndBinaryTextRoundTrip) {
    EXPECT_EQ(ByteToBinStr(0x62), "01100010");
    EXPECT_EQ(BinStrToByte("01100010"), 0x62);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(BinStrToByte(ByteToBinStr(v)), v);
    EXPECT_EQ(BinStrToByte("12"), 2);
    EXPECT_EQ(BinStrToByte("111111111"), 0xFF);
    EXPECT_EQ(BinStrToByte(""), 0);
    EXPECT_EQ(BinStrToByte("0111111110"), 0xFE) << "only the last eight characters matter";
}

TEST(TextHelpers, HexTextConversionsTreatBadDigitsAsZero) {
    EXPECT_EQ(HexStrToLongWord(""), 0u);
    EXPECT_EQ(HexStrToLongWord("1"), 1u);
    EXPECT_EQ(HexStrToLongWord("7fff"), 0x7FFFu);
    EXPECT_EQ(HexStrToLongWord("G1"), 1u);
    EXPECT_EQ(HexStrToLongWord("DEADBEEF99"), 0xDEADBEEFu);
    EXPECT_EQ(Hex4ToWord("12AB"), 0x12AB);
    EXPECT_EQ(Hex4ToWord("12ab"), 0x12AB);
    EXPECT_EQ(HexPairToByte("1f"), 0x1F);
    EXPECT_EQ(HexPairToByte("1G"), 0);
    EXPECT_EQ(HexPairToByte("G1"), 0);
    EXPECT_EQ(HexPairToByte("1"), 0) << "a short text is not read past its end";
    EXPECT_EQ(HexCharsToByte('A', '0'), 0xA0);
    EXPECT_EQ(HexCharToNibble('a'), 0);
    EXPECT_EQ(HexCharToNibble('F'), 15);
    EXPECT_EQ(PadLeft("7", '0', 3), "007");
    EXPECT_EQ(PadLeft("12345", '0', 3), "12345");
}

TEST(TextHelpers, BitHelpersIgnoreBitNumbersOfEightAndAbove) {
    EXPECT_EQ(SetBit(0x00, 7), 0x80);
    EXPECT_EQ(ClearBit(0xFF, 0), 0xFE);
    EXPECT_TRUE(BitIsSet(3, 0x08));
    EXPECT_FALSE(BitIsSet(2, 0x08));
    for (unsigned bit : {8u, 9u, 31u}) {
        EXPECT_EQ(SetBit(0x12, bit), 0x12);
        EXPECT_EQ(ClearBit(0xFF, bit), 0xFF);
        EXPECT_FALSE(BitIsSet(bit, 0xFF));
    }
}

TEST(Exceptions, CarryTheirFields) {
    const EISPException isp("msg", "MORVEX ISP", "hint");
    EXPECT_STREQ(isp.what(), "msg");
    EXPECT_EQ(isp.Detail, "MORVEX ISP");
    EXPECT_EQ(isp.Hint, "hint");
    const ETargetNotFound target("gone", "check cable");
    EXPECT_EQ(target.Message(), "gone");
    EXPECT_EQ(target.Hint, "check cable");
    EXPECT_EQ(EAbort().Message(), "Cancelled");
}
