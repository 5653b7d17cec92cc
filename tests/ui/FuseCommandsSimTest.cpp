#include <gtest/gtest.h>

#include <QAction>

#include "core/Device.h"
#include "core/TempDir.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/FuseEditorFactory.h"
#include "programmers/Clock.h"
#include "programmers/Hardware.h"
#include "programmers/ProgrammerGlobals.h"
#include "programmers/UsbBridge.h"
#include "sim/IspFirmware.h"
#include "sim/IspTargets.h"
#include "sim/SimBridge.h"
#include "ui/CommandsScriptedPrompter.h"
#include "ui/FuseCommands.h"
#include "ui/MainWindow.h"
#include "ui/QtTestApp.h"

namespace telvari {
namespace {

// The window with the registered USB ISP programmer on a simulated bus whose
// one programmer holds an ATmega328.
class FuseCommandsSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::QtTestApp();
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        RegisterProgrammerKinds();
        SetClock(&clock);
        SetBridgeBackend(&bus);
        firmware = std::make_shared<sim::TIspFirmware>(sim::TargetSpecFromDevice(*DeviceList().FindByName("ATmega328")));
        bus.AddProgrammer("SIM0001", firmware);

        window = std::make_unique<TMainWindow>(prompter, dir.Path() / "config");
        window->Project = std::make_unique<TVorlaProject>();
        window->HostFuseEditor = [this] {
            const TDevice& device = *window->Project->Device;
            auto* form = CreateFuseEditor(device.FuseEditor, {device, window->Programmer->GetHardwareId()},
                                          window->FuseHost());
            window->FuseForm = form;
            static_cast<TClassicFuseForm*>(form)->DefaultsButton1Click();
        };
        window->SelectHardwareAndDevice("ATmega328", "MORVEX ISP");
        window->EndOp("", "");
    }
    void TearDown() override {
        window.reset();
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        SetClock(nullptr);
    }

    TClassicFuseForm& Classic() { return *static_cast<TClassicFuseForm*>(window->FuseForm); }
    sim::TAvrTarget& Target() { return firmware->Target(); }

    test::TempDir dir;
    TVirtualClock clock{1000};
    sim::TSimBridge bus;
    std::shared_ptr<sim::TIspFirmware> firmware;
    test::CommandsScriptedPrompter prompter;
    std::unique_ptr<TMainWindow> window;
};

TEST_F(FuseCommandsSimTest, FusesAndLockBitsReachTheTargetAndComeBack) {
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
    window->Settings->SetValue("Calibration", "Location", 0x7FFF, 0);
    ASSERT_TRUE(window->FuseCommands->CopyCalibrationBytes());
    EXPECT_EQ(window->Project->Flash.GetValue(0x7FFF), Target().Spec().Calibration.at(0));
}

}  // namespace
}  // namespace telvari
