#include <gtest/gtest.h>

#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"

namespace telvari::sim {
namespace {

TEST(IspTargetsTest, FindsTheDeviceByNameVariantOrPrefix) {
    struct Case {
        const char* asked;
        const char* found;
    };
    for (const Case& c : {Case{"atmega2560", "ATmega2560"}, Case{"ATmega48PA", "ATmega48/P/A/PA"},
                          Case{"ATmega48", "ATmega48/P/A/PA"}, Case{"ATmega328P", "ATmega328"},
                          Case{"AT90S8515", "AT90S8515"}, Case{"AT90PWM3", "AT90PWM2/3"},
                          Case{"AT90PWM2", "AT90PWM2/3"}, Case{"AT90PWM3B", "AT90PWM2/3"},
                          Case{"ATmega48PB", "ATmega48PB"}}) {
        const TDevice* device = FindSimDevice(c.asked);
        ASSERT_NE(device, nullptr) << c.asked;
        EXPECT_EQ(device->Name, c.found) << c.asked;
    }
    EXPECT_EQ(FindSimDevice("PIC16F84"), nullptr);
    EXPECT_EQ(MakeIspFirmware("PIC16F84"), nullptr);
}

TEST(IspTargetsTest, TargetCarriesTheDevicesIspTraits) {
    const TAvrTargetSpec big = TargetSpecFromDevice(*FindSimDevice("ATmega2560"));
    EXPECT_EQ(big.Signature, (std::array<std::uint8_t, 3>{0x1E, 0x98, 0x01}));
    EXPECT_EQ(big.FlashSize, 262144u);
    EXPECT_TRUE(big.PagedFlash);
    EXPECT_EQ(big.FlashPageSize, 256u);
    EXPECT_EQ(big.EepromPageSize, 8u);
    EXPECT_TRUE(big.ExtendedAddress);
    EXPECT_TRUE(big.EchoesEnable);
    EXPECT_EQ(big.Calibration.size(), 1u);
    EXPECT_EQ(big.LowFuse.WriteCommand, "ACA0XX??");
    EXPECT_EQ(big.LowFuse.Default, 0x62);
    EXPECT_EQ(big.HighFuse.Default, 0x99);

    const TAvrTargetSpec old = TargetSpecFromDevice(*FindSimDevice("AT90S1200"));
    EXPECT_FALSE(old.PagedFlash);
    EXPECT_FALSE(old.EchoesEnable);
    EXPECT_FALSE(old.LowFuse.Present);
    EXPECT_TRUE(old.LockBits.Present);
    EXPECT_EQ(old.EepromPageSize, 0u);

    // ATtiny12's own delays come from its mask-0 record; they are what the host sends.
    const TAvrTargetSpec tiny = TargetSpecFromDevice(*FindSimDevice("ATtiny12"));
    EXPECT_EQ(tiny.FlashDelayMs, 4);
    EXPECT_EQ(tiny.EraseDelayMs, 7);
}

}  // namespace
}  // namespace telvari::sim
