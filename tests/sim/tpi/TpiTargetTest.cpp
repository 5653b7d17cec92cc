#include <gtest/gtest.h>

#include "core/Device.h"
#include "sim/tpi/TpiTarget.h"
#include "sim/tpi/TpiTargets.h"

namespace telvari::sim {
namespace {

TTpiTarget Tiny10() {
    TTpiTargetSpec spec;
    spec.Signature = {0x1E, 0x90, 0x03};
    spec.FlashSize = 1024;
    TTpiTarget target(spec);
    EXPECT_TRUE(target.Enter(false));
    return target;
}

void WriteWord(TTpiTarget& target, std::uint16_t address, std::uint8_t low, std::uint8_t high) {
    target.SetNvmCommand(NvmWordWrite);
    target.Store(address, low);
    target.Store(static_cast<std::uint16_t>(address + 1), high);
}

void RunNvm(TTpiTarget& target, std::uint8_t command, std::uint16_t address) {
    target.SetNvmCommand(command);
    target.Store(address, 0xFF);
}

struct TLockCase {
    std::uint8_t Lock;
    bool WritesFlash;
    bool ReadsFlash;
};

TEST(TpiTargetTest, LockBitsGuardTheFlashUntilAChipErase) {
    const TLockCase cases[] = {{0xFF, true, true}, {0xFE, false, true}, {0xFC, false, false}};
    for (const TLockCase& c : cases) {
        SCOPED_TRACE(int{c.Lock});
        TTpiTarget target = Tiny10();
        WriteWord(target, TpiFlashStart, 0x12, 0x34);
        WriteWord(target, TpiLockSection, c.Lock, 0xFF);
        WriteWord(target, TpiFlashStart + 2, 0x56, 0x78);
        EXPECT_EQ(target.Flash()[2], c.WritesFlash ? 0x56 : 0xFF);
        EXPECT_EQ(target.Load(TpiFlashStart), c.ReadsFlash ? 0x12 : 0x00);
        // The signature stays readable.
        EXPECT_EQ(target.Load(TpiDeviceIdSection), 0x1E);
        // A section erase does not unlock; the chip erase does, and clears the Flash.
        RunNvm(target, NvmSectionErase, TpiFlashStart);
        EXPECT_EQ(target.LockByte(), c.Lock);
        RunNvm(target, NvmChipErase, TpiFlashStart);
        EXPECT_FALSE(target.Locked());
        EXPECT_EQ(target.Load(TpiFlashStart), 0xFF);
    }
}

// The configuration byte and the lock byte hold the bits the chip has; the
// others read 1 (ATtiny10: three configuration bits, ATtiny102: four).
TEST(TpiTargetTest, ConfigurationAndLockHoldOnlyTheChipsBits) {
    for (const auto& [device, configuration] : {std::pair{"ATtiny10", 0xF8}, std::pair{"ATtiny102", 0xF0}}) {
        SCOPED_TRACE(device);
        TTpiTarget target(TpiTargetSpecFromDevice(*DeviceList().FindByName(device)));
        ASSERT_TRUE(target.Enter(false));
        RunNvm(target, NvmSectionErase, TpiConfigSection);
        WriteWord(target, TpiConfigSection, 0x00, 0xFF);
        WriteWord(target, TpiLockSection, 0x00, 0xFF);
        EXPECT_EQ(target.Load(TpiConfigSection), configuration);
        EXPECT_EQ(target.Load(TpiLockSection), 0xFC);
    }
}

// The Flash is written a group of words at a time, once the high byte of the
// group's last word is latched; the lock bits take one word.
TEST(TpiTargetTest, FlashWritesWaitForTheLastWordOfTheirGroup) {
    for (std::uint32_t words : {1u, 2u, 4u}) {
        SCOPED_TRACE(words);
        TTpiTargetSpec spec;
        spec.FlashSize = 64;
        spec.WordsPerWrite = words;
        TTpiTarget target(spec);
        ASSERT_TRUE(target.Enter(false));
        for (std::uint32_t word = 0; word < words; ++word) {
            EXPECT_EQ(target.Flash()[8], 0xFF) << word;
            WriteWord(target, static_cast<std::uint16_t>(TpiFlashStart + 8 + 2 * word), 0x10, 0x20);
        }
        for (std::uint32_t a = 8; a < 8 + 2 * words; ++a) EXPECT_EQ(target.Flash()[a], a % 2 ? 0x20 : 0x10) << a;
        EXPECT_EQ(target.Flash()[8 + 2 * words], 0xFF);
        WriteWord(target, TpiLockSection, 0xFE, 0xFF);
        EXPECT_TRUE(target.Locked());
    }
}

TEST(TpiTargetTest, StoresAndLoadsNeedProgrammingMode) {
    TTpiTarget target = Tiny10();
    target.Leave();
    WriteWord(target, TpiFlashStart, 0x00, 0x00);
    EXPECT_EQ(target.Flash()[0], 0xFF);
    EXPECT_EQ(target.Load(TpiDeviceIdSection), 0xFF);
    target.SetAbsent(true);
    EXPECT_FALSE(target.Enter(true));
}

}  // namespace
}  // namespace telvari::sim
