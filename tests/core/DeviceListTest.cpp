#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"

using namespace telvari;

namespace {

TDeviceOptions Record(std::uint16_t mask, TDeviceFeatures features, TTimings timings = {}) {
    return TDeviceOptions(mask, features, std::nullopt, std::nullopt, std::nullopt, std::nullopt, timings);
}

TDevice Device(const std::string& name, std::uint16_t mask) {
    return TDevice(name, mask, 0, 1024, 64, {Record(mask, {})});
}

}  // namespace

TEST(Device, OptionsForModeTakesTheLastSharingRecord) {
    const TDevice& tiny12 = *DeviceList().FindByName("ATtiny12");
    EXPECT_EQ(tiny12.OptionsForMode(ModeIsp), &tiny12.Options[1]);
    EXPECT_EQ(tiny12.OptionsForMode(0), nullptr);
    EXPECT_EQ(tiny12.OptionsForMode(ModeJtag), nullptr);

    const TDevice overlapping("X", 7, 0, 0, 0, {Record(5, {1}), Record(6, {2}), Record(1, {3})});
    EXPECT_EQ(overlapping.OptionsForMode(4), &overlapping.Options[1]);
    EXPECT_EQ(overlapping.OptionsForMode(1), &overlapping.Options[2]);
    EXPECT_TRUE(overlapping.HasFeature(4, 2));
    EXPECT_FALSE(overlapping.HasFeature(4, 1));
    EXPECT_FALSE(overlapping.HasFeature(8, 2));
}

TEST(Device, TakesItsDelaysFromTheFirstRecordWhateverItsMask) {
    const TDevice device("X", 4, 0, 0, 0, {Record(0, {}, {7, 4, 6}), Record(4, {}, {50, 5, 5})});
    EXPECT_EQ(device.EraseDelay, 7);
    EXPECT_EQ(device.FlashDelay, 4);
    EXPECT_EQ(device.EepromDelay, 6);
}

TEST(Device, AsksFeaturesOfTheKindsRecord) {
    const TDevice& mega328 = *DeviceList().FindByName("ATmega328");
    EXPECT_TRUE(mega328.HasFeature(ModeIsp, 8));
    EXPECT_FALSE(mega328.HasFeature(ModeIsp, 14));
    EXPECT_FALSE(mega328.HasFeature(ModeJtag, 8));
    EXPECT_FALSE(mega328.HasFeature(ModeIsp, 48));
}

TEST(Device, SignaturesMatchExactlyAndJoinInOrder) {
    const TDeviceList& list = DeviceList();
    EXPECT_EQ(list.FindByName("ATmega103")->GetSignatureText(), "1E9701-1E0101");
    EXPECT_EQ(list.FindByName("ATmega328")->GetSignatureText(), "1E950F-1E9514");
    EXPECT_EQ(list.FindByName("ATmega324")->GetSignatureText(), "1E9515-1E9508-1E9511");
    EXPECT_EQ(list.FindByName("ATtiny12")->GetSignatureText(), "1E9005");
    EXPECT_TRUE(list.FindByName("ATmega328")->HasSignature("1E9514"));
    EXPECT_FALSE(list.FindByName("ATmega328")->HasSignature("1e9514"));
    EXPECT_FALSE(list.FindByName("ATmega328")->HasSignature("1E951"));
}

TEST(DeviceList, NameLookupsIgnoreCaseAndFollowTheirMaskRule) {
    const TDeviceList& list = DeviceList();
    ASSERT_NE(list.FindByNameAndMode("atmega8515", ModeClassicIsp), nullptr);
    EXPECT_EQ(list.FindByNameAndMode("atmega8515", ModeClassicIsp)->Name, "ATmega8515");
    EXPECT_EQ(list.FindByNameAndMode("ATmega406", ModeIsp), nullptr);
    EXPECT_TRUE(list.Exists("attiny28", 0));
    EXPECT_TRUE(list.Exists("ATTINY28", 0));
    EXPECT_FALSE(list.Exists("ATtiny28", ModeIsp));
    EXPECT_EQ(list.FindByName("avr16eb32")->Name, "AVR16EB32");
    EXPECT_EQ(list.FindByName("ATmega32 "), nullptr);
    EXPECT_EQ(list.FindByName(""), nullptr);
    EXPECT_EQ(list.FirstForMode(32), nullptr);
}

TEST(DeviceList, SharesABitOrHoldsEveryBitAsEachLookupAsks) {
    TDeviceList list;
    list.Add(Device("Alpha", 6));
    list.Add(Device("beta", 4));
    list.Add(Device("Gamma", 1));
    // Exists and FirstForMode need one shared bit; FindByNameAndMode and NamesForMode every bit.
    EXPECT_TRUE(list.Exists("alpha", 2 | 8));
    EXPECT_EQ(list.FirstForMode(4 | 8)->Name, "Alpha");
    EXPECT_EQ(list.FindByNameAndMode("ALPHA", 2 | 8), nullptr);
    EXPECT_EQ(list.FindByNameAndMode("ALPHA", 2 | 4)->Name, "Alpha");
    EXPECT_EQ(list.NamesForMode(2 | 4), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(list.NamesForMode(0), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
}

TEST(DeviceList, NameLookupsLetTheLastMatchWin) {
    TDeviceList list;
    list.Add(Device("Same", 4));
    list.Add(Device("SAME", 4));
    EXPECT_EQ(list.FindByName("same"), &list.GetItem(1));
    EXPECT_EQ(list.FindByNameAndMode("same", 4), &list.GetItem(1));
    EXPECT_EQ(list.FirstForMode(4), &list.GetItem(0));
}

TEST(DeviceList, NamesForModeSortsWithoutCase) {
    TDeviceList list;
    for (const char* name : {"ATtiny4", "atmega8", "ATmega16", "AT90S1200"}) list.Add(Device(name, 4));
    EXPECT_EQ(list.NamesForMode(4), (std::vector<std::string>{"AT90S1200", "ATmega16", "atmega8", "ATtiny4"}));
}

TEST(DeviceList, GetItemRejectsAnIndexOutsideTheList) {
    TDeviceList list;
    EXPECT_THROW(list.GetItem(0), Exception);
    list.Add(Device("A", 4));
    EXPECT_EQ(list.GetItem(0).Name, "A");
    EXPECT_THROW(list.GetItem(1), Exception);
    EXPECT_THROW(DeviceList().GetItem(199), Exception);
}
