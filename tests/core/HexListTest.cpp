#include <gtest/gtest.h>

#include <functional>

#include "core/Exceptions.h"
#include "core/HexList.h"

using namespace telvari;

namespace {

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EISPException& e) {
        EXPECT_EQ(e.Detail, "");
        EXPECT_EQ(e.Hint, "");
        return e.Message();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

}  // namespace

TEST(HexList, NewImageIsEmptyAndRejectsEveryAddress) {
    THexList image;
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(image.GetLastUsedAddress(), -1);
    EXPECT_EQ(image.GetUsedSize(), 0u);
    EXPECT_THROW(image.GetValue(0), EISPException);
    EXPECT_THROW(image.SetValue(0, 1), EISPException);
}

TEST(HexList, OutOfRangeMessagesNameTheAccessorAndAddress) {
    THexList image;
    image.SetSize(1024);
    EXPECT_EQ(MessageOf([&] { image.GetValue(1024); }), "THexList:GetValue:00000400 out of range");
    EXPECT_EQ(MessageOf([&] { image.SetValue(1024, 0); }), "Set Value of Address: 00000400 out of range");
    EXPECT_EQ(MessageOf([&] { image.GetStatus(1024); }), "Get Status of Address: 00000400 out of range");
    EXPECT_EQ(MessageOf([&] { image.SetStatus(0xFFFFFFFF, ps_read); }),
              "Set Status of Address: FFFFFFFF out of range");
    EXPECT_EQ(image.GetValue(1023), 0xFF);
    EXPECT_EQ(image.GetStatus(1023), ps_normal);
}

TEST(HexList, UsedRangeEndsOnTheLineOfTheHighestDataByte) {
    THexList image;
    image.SetSize(0x1000);
    image.SetValue(0x123, 0);
    EXPECT_EQ(image.GetLastUsedAddress(), 0x12F);
    EXPECT_EQ(image.GetUsedSize(), 0x124u);

    THexList userRow;
    userRow.SetSize(8);
    userRow.SetValue(2, 0x55);
    EXPECT_EQ(userRow.GetLastUsedAddress(), 15) << "the line end may lie beyond a small image";
}

TEST(HexList, ResizeClearsAndFailureMarkKeepsValues) {
    THexList image;
    image.SetSize(16);
    image.SetValue(3, 0x42);
    image.SetStatus(3, ps_read);
    image.MarkAllFailed();
    EXPECT_EQ(image.GetValue(3), 0x42);
    EXPECT_EQ(image.GetStatus(0), ps_failed);
    image.SetSize(16);
    EXPECT_EQ(image.GetValue(3), 0xFF);
    EXPECT_EQ(image.GetStatus(3), ps_normal);
}

TEST(HexList, ValuePointerStaysInsideTheImage) {
    THexList image;
    image.SetSize(16);
    auto tail = image.GetValuePointer(12);
    EXPECT_EQ(tail.size(), 4u);
    tail[0] = 0x11;
    EXPECT_EQ(image.GetValue(12), 0x11);
    EXPECT_EQ(image.GetValuePointer(16).size(), 0u);
    EXPECT_THROW(image.GetValuePointer(17), EISPException);
}
