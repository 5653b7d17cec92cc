/*
 * Runs the fuse, lock bit and calibration commands end to end against a simulated target. Values
 * travel from the form through the window's actions into the target, and back into the form by the
 * read actions.
 */
#include <gtest/gtest.h>

#include <QAction>

#include "e2e/WindowSimFixture.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "ui/commands/FuseCommands.h"

namespace telvari {
namespace {

// The started window with the USB ISP driver on the simulated programmer.
class FuseCommandsSimTest : public test::WindowSim {
protected:
    // The cast is unchecked, so it holds only while the selected device uses the classic form.
    TClassicFuseForm& Classic() { return *static_cast<TClassicFuseForm*>(window->FuseForm); }
    sim::TAvrTarget& Target() { return firmware->Target(); }
};

TEST_F(FuseCommandsSimTest, FusesAndLockBitsReachTheTargetAndComeBack) {
    // Bit strings run from bit 7 down to bit 0: 11100010 is 0xE2, as checked on the target below.
    SetFormLowFuseBits(Classic(), "11100010");
    SetFormHighFuseBits(Classic(), "11011110");
    SetFormExtFuseBits(Classic(), "11111101");
    SetFormLockBits(Classic(), "11111100", "");
    window->Action("ProgramFuses")->trigger();
    window->Action("ProgramLockbits")->trigger();
    EXPECT_EQ(window->LampName().toStdString(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(Target().LowFuse(), 0xE2);
    EXPECT_EQ(Target().HighFuse(), 0xDE);
    EXPECT_EQ(Target().ExtFuse(), 0xFD);
    EXPECT_EQ(Target().LockByte(), 0xFC);

    // Resetting the form first makes the later matches depend on the read, not on leftover input.
    Classic().DefaultsButton1Click();
    window->Action("ReadFuses")->trigger();
    window->Action("ReadLockBits")->trigger();
    EXPECT_EQ(window->LampName().toStdString(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(Classic().GetLowFuse(), "11100010");
    EXPECT_EQ(Classic().GetHighFuse(), "11011110");
    EXPECT_EQ(Classic().GetExtFuse(), "11111101");
    EXPECT_EQ(Classic().GetLockByte(), 0xFC);
}

TEST_F(FuseCommandsSimTest, CalibrationByteOfTheTargetLandsAtTheEndOfFlash) {
    window->Settings->SetValue("Calibration", "Located", 1, 0);
    // 0x7FFF is 32767, the last byte of a 32 KB flash.
    window->Settings->SetValue("Calibration", "Location", 0x7FFF, 0);
    ASSERT_TRUE(window->FuseCommands->CopyCalibrationBytes());
    // The byte lands in the project's flash buffer; at(0) throws if the target lists no
    // calibration bytes.
    EXPECT_EQ(window->Project->Flash.GetValue(0x7FFF), Target().Spec().Calibration.at(0));
}

}  // namespace
}  // namespace telvari
