#include <gtest/gtest.h>

#include "app/SupportData.h"

namespace telvari::test {
namespace {

TEST(SupportData, RandomBytesAreNeverErasedOrClearedValues) {
    TSupportData data(7);
    bool sawA5 = false;
    for (int i = 0; i < 20000; ++i) {
        const std::uint8_t value = data.RandomByte();
        ASSERT_NE(value, 0x00);
        ASSERT_NE(value, 0xFF);
        sawA5 = sawA5 || value == 0xA5;
    }
    EXPECT_TRUE(sawA5);
}

TEST(SupportData, FillRandomKeepsStatusesAndStopsAtCount) {
    THexList image;
    image.SetSize(64);
    image.SetStatus(3, ps_verified);
    TSupportData(1).FillRandom(image, 10);
    for (std::uint32_t a = 0; a < 10; ++a) EXPECT_NE(image.GetValue(a), 0xFF) << a;
    EXPECT_EQ(image.GetValue(10), 0xFF);
    EXPECT_EQ(image.GetStatus(3), ps_verified);
}

TEST(SupportData, PagedPatternMarksEachPageWithoutClearing) {
    THexList image;
    image.SetSize(512);
    image.SetValue(5, 0x33);
    TSupportData::PagedPattern(image, 128, 512);
    const struct {
        std::uint32_t Address;
        std::uint8_t Value;
    } cases[] = {
        {0, 0x00},   {127, 0xDE},  // page 0: ~1 & DF
        {129, 0x01}, {254, 0xDD},  // page 1: ~2 & DF, odd page sets bit 7
        {258, 0x02}, {381, 0xDC},  // page 2: ~3 & DF
        {387, 0x03}, {508, 0xDB},  // page 3: (~4 & DF) | 80
        {5, 0x33},   {1, 0xFF},
    };
    for (const auto& c : cases) EXPECT_EQ(image.GetValue(c.Address), c.Value) << c.Address;
    EXPECT_EQ(image.GetStatus(0), ps_normal);
}

TEST(SupportData, PagedPatternStopsAtTheFirstAddressPastTheImage) {
    // 16 pages of 4 bytes: page 13 would put its index at 65, past the end.
    THexList image;
    image.SetSize(64);
    EXPECT_NO_THROW(TSupportData::PagedPattern(image, 4, 64));
    EXPECT_EQ(image.GetValue(48 + 12), 12);
    EXPECT_EQ(image.GetValue(39), static_cast<std::uint8_t>(~13 & 0xDF));
}

TEST(SupportData, FillCountCountsPagesAndStopsAtTheFlashSize) {
    const struct {
        std::int64_t Number;
        std::int32_t PageSize, FlashSize;
        std::uint32_t Expected;
    } cases[] = {
        {3, 128, 32768, 384}, {1000, 128, 32768, 32768}, {10, 0, 1024, 10}, {5000, 0, 1024, 1024}, {-2, 64, 1024, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSupportData::FillCount(c.Number, c.PageSize, c.FlashSize), c.Expected) << c.Number;
}

TEST(SupportData, BadBytesCountOnlyFailedStatuses) {
    THexList image;
    image.SetSize(8);
    image.SetStatus(1, ps_failed);
    image.SetStatus(2, ps_verified);
    image.SetStatus(6, ps_failed);
    image.SetStatus(7, ps_read);
    EXPECT_EQ(TSupportData::BadBytes(image), 2u);
}

}  // namespace
}  // namespace telvari::test
