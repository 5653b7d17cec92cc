#include <gtest/gtest.h>

#include "core/Device.h"
#include "core/Project.h"
#include "core/UpdiFuseValues.h"

using namespace telvari;

namespace {

bool Blank(const THexList& image) {
    for (std::uint32_t a = 0; a < image.GetSize(); ++a)
        if (image.GetValue(a) != 0xFF || image.GetStatus(a) != ps_normal) return false;
    return true;
}

}  // namespace

TEST(Project, SetDeviceSizesAndClearsEveryImage) {
    TVorlaProject project;
    EXPECT_EQ(project.Device, nullptr);
    const TDevice& mega328 = *DeviceList().FindByName("ATmega328");
    project.SetDevice(mega328);
    EXPECT_EQ(project.Device, &mega328);
    EXPECT_EQ(project.Flash.GetSize(), 32768u);
    EXPECT_EQ(project.EEPROM.GetSize(), 1024u);
    EXPECT_EQ(project.UserRow.GetSize(), 4u);
    EXPECT_EQ(project.BootRow.GetSize(), 64u);

    // Selecting the same device again still discards what the images held.
    project.Flash.SetValue(10, 0x12);
    project.BootRow.SetValue(0, 0x34);
    project.SetDevice(mega328);
    EXPECT_TRUE(Blank(project.Flash));
    EXPECT_TRUE(Blank(project.BootRow));
}

TEST(Project, DeviceWithoutEepromKeepsEepromAndUserRow) {
    TVorlaProject project;
    project.SetDevice(*DeviceList().FindByName("ATmega328"));
    project.EEPROM.SetValue(5, 0x55);
    project.UserRow.SetValue(3, 0x33);
    project.Flash.SetValue(0, 0x00);
    project.BootRow.SetValue(63, 0x00);

    const TDevice& tiny10 = *DeviceList().FindByName("ATtiny10");
    project.SetDevice(tiny10);
    EXPECT_EQ(project.Device, &tiny10);
    EXPECT_EQ(project.Flash.GetSize(), 1024u);
    EXPECT_TRUE(Blank(project.Flash));
    EXPECT_EQ(project.EEPROM.GetSize(), 1024u);
    EXPECT_EQ(project.EEPROM.GetValue(5), 0x55);
    EXPECT_EQ(project.UserRow.GetSize(), 4u);
    EXPECT_EQ(project.UserRow.GetValue(3), 0x33);
    EXPECT_EQ(project.BootRow.GetSize(), 64u);
    EXPECT_TRUE(Blank(project.BootRow));
}

TEST(Project, UserRowIsAsLargeAsTheDevicesRow) {
    TVorlaProject project;
    project.SetDevice(*DeviceList().FindByName("AVR128DA48"));
    EXPECT_EQ(project.UserRow.GetSize(), 32u);
    project.SetDevice(*DeviceList().FindByName("ATmega4809"));
    EXPECT_EQ(project.UserRow.GetSize(), 64u);
    EXPECT_EQ(project.EEPROM.GetSize(), 256u);
    // Its EEPROM pages are 64 bytes, its User Row 32.
    project.SetDevice(*DeviceList().FindByName("ATtiny3224"));
    EXPECT_EQ(project.UserRow.GetSize(), 32u);
    project.SetDevice(*DeviceList().FindByName("AVR64EA48"));
    EXPECT_EQ(project.UserRow.GetSize(), 64u);
}

TEST(UpdiFuseValues, OnlyTwoLockBytesMeanUnlocked) {
    TUpdiFuseValues fuses;
    for (const auto& [lock, unlocked] :
         {std::pair{0xC5, true}, std::pair{0x5C, true}, std::pair{0x3A, false}, std::pair{0x00, false}}) {
        fuses[UpdiLockFuse] = static_cast<std::uint8_t>(lock);
        EXPECT_EQ(fuses.Unlocked(), unlocked) << lock;
    }
}
