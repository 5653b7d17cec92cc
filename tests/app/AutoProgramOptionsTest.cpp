#include <gtest/gtest.h>

#include <algorithm>

#include "app/AutoProgramOptions.h"
#include "core/Device.h"
#include "core/Settings.h"
#include "core/TempDir.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"

namespace telvari {
namespace {

class AutoProgramOptionsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    TISPSettings settings{dir.Path()};
};

// Projects written before the fifteen-key layout keep twelve keys in another order.
TEST_F(AutoProgramOptionsTest, TheOlderLayoutIsMappedUnlessTheVersionIsTwo) {
    for (int key = 0; key < 12; ++key) settings.SetValue("AUTOPROGRAM", std::to_string(key), key % 2 == 1, 1);
    // Old keys: item 0 <- "0", 2 <- "1", 3 <- "2", 4 <- "10", 5 <- "9", 6..11 <- "3".."8", 12 <- "11".
    const TAutoProgramChecks mapped = {false, false, true,  false, false, true, true, false,
                                       true,  false, true,  false, true,  false, false};
    EXPECT_EQ(LoadAutoProgramOptionsByVersion(settings), mapped);
    settings.SetValue("PROJECT", "Version", 1, 1);
    EXPECT_EQ(LoadAutoProgramOptionsByVersion(settings), mapped);

    settings.SetValue("PROJECT", "Version", 2, 1);
    const TAutoProgramChecks direct = {false, true, false, true,  false, true,  false, true,
                                       false, true, false, true,  false, false, false};
    EXPECT_EQ(LoadAutoProgramOptionsByVersion(settings), direct);
}

TEST_F(AutoProgramOptionsTest, SavedOptionsLoadBackAndAProjectKeyKeepsItsGroup) {
    settings.SetValue("AUTOPROGRAM", "3", false, 0);
    TAutoProgramChecks checks{};
    checks[apErase] = true;
    checks[apRun] = true;
    SaveAutoProgramOptions(settings, checks);
    EXPECT_EQ(LoadAutoProgramOptions(settings), checks);
    const auto& entries = settings.Entries();
    const auto erase = std::ranges::find_if(entries, [](const auto& e) { return e.Section == "AUTOPROGRAM" && e.Ident == "3"; });
    const auto run = std::ranges::find_if(entries, [](const auto& e) { return e.Section == "AUTOPROGRAM" && e.Ident == "14"; });
    ASSERT_NE(erase, entries.end());
    ASSERT_NE(run, entries.end());
    EXPECT_EQ(erase->Group, 0);
    EXPECT_EQ(run->Group, 1);
}

TEST_F(AutoProgramOptionsTest, ItemsFollowTheDeviceFeaturesOfTheProgrammersMode) {
    struct TCase {
        const char* Device;
        std::uint16_t Mask;
        bool FusesFirst, Calibration, UserRow, BootRow, Fuses, Lock;
    };
    const TCase cases[] = {
        {"ATmega328", ModeIsp, true, true, false, false, true, true},
        {"ATtiny10", ModeTpi, true, true, false, false, true, true},
        {"AT90S2313", ModeIsp, false, false, false, false, false, true},
        {"ATtiny1614", ModeUpdi, true, false, true, false, true, false},
        {"AVR16EB14", ModeUpdi, true, false, true, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Device);
        const TDevice* device = DeviceList().FindByNameAndMode(c.Device, c.Mask);
        ASSERT_NE(device, nullptr);
        const TAutoProgramChecks available = AutoProgramAvailable(*device, c.Mask);
        EXPECT_EQ(available[apFusesFirst], c.FusesFirst);
        EXPECT_EQ(available[apCalibration], c.Calibration);
        EXPECT_EQ(available[apUserRow], c.UserRow);
        EXPECT_EQ(available[apBootRow], c.BootRow);
        EXPECT_EQ(available[apProgramFuses], c.Fuses);
        EXPECT_EQ(available[apLockBits], c.Lock);
        for (const int always : {apReloadFiles, apReadEEPROM, apErase, apSerialNumber, apProgramFlash, apVerifyFlash,
                                 apProgramEEPROM, apVerifyEEPROM, apRun})
            EXPECT_TRUE(available[static_cast<std::size_t>(always)]) << always;
    }
}

TEST_F(AutoProgramOptionsTest, SpeedLinesNameTheLinksSpeed) {
    struct TCase {
        std::int32_t Link;
        int Sck, Clock;
        const char* Speed;
    };
    const TCase cases[] = {
        {LinkUsbIsp, 0, 0, "ISP Speed is Fastest  > 1MHz"},
        {LinkUsbIsp, 3, 0, "ISP Speed is Medium 200KHz"},
        {LinkUsbIsp, 7, 0, "ISP Speed is Slowest 4KHz"},
        {LinkUsbIsp, 8, 0, "ISP Speed is "},
        {LinkUsbJtag, 3, 2, "Programmer speed is fixed on JTAG interface"},
        {LinkTpi, 0, 3, "TPI clock speed is 19200"},
        {LinkUpdi, 0, 1, "UPDI clock speed is 500KHz"},
        {LinkUpdi, 0, 4, "UPDI clock speed is "},
    };
    for (const TCase& c : cases) {
        const TAutoProgramSpeedLines lines = AutoProgramSpeedLines(c.Link, c.Sck, c.Clock);
        EXPECT_EQ(lines.Speed, c.Speed);
        EXPECT_EQ(lines.Advice.empty(), c.Link != LinkUsbIsp) << c.Speed;
        EXPECT_EQ(lines.Explanation.empty(), c.Link != LinkUsbIsp) << c.Speed;
    }
    EXPECT_EQ(AutoProgramSpeedLines(LinkUsbIsp, 1, 0).Advice,
              "You should change this (SETUP button) if youget verify errors or device will not connect, or select "
              "Auto Speed Set in Setup.");
}

}  // namespace
}  // namespace telvari
