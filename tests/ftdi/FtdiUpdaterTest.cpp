#include <gtest/gtest.h>

#include "ftdi/FtdiRig.h"
#include "programmers/isp/IspRig.h"
#include "programmers/protocol/TestImages.h"
#include "programmers/timing/ProcessorClock.h"
#include "programmers/updater/ISPUpdate.h"
#include "sim/updater/UpdaterController.h"

namespace telvari::test {
namespace {

// The firmware updater over libftdi1, on an emulated bridge whose bit-bang
// pins reach the programmer's own controller.
class FtdiUpdaterTest : public FtdiRig {
protected:
    void SetUp() override {
        FtdiRig::SetUp();
        ResetProcessorClock();
        ProcessorClock().Source = [] { return std::optional<double>(2000.0); };
        SetPriorityControl(&priority);
        controller = sim::MakeProgrammerController();
        bridge = Plug(sim::ProgrammerDescription, "QT000001",
                      std::make_shared<TTapFirmware>(std::make_shared<sim::TIspFirmware>(TargetOf("ATmega328"))),
                      controller);
        std::unique_ptr<TISPProgrammer> created = CreateHardware(IndexOfHardware("UPDATER"));
        updater.reset(dynamic_cast<TISPUpdate*>(created.release()));
        ASSERT_NE(updater, nullptr);
        updater->SetHost(&host);
        updater->SetDevice(sim::ProgrammerControllerDevice());
    }
    void TearDown() override {
        updater.reset();
        SetPriorityControl(nullptr);
        ResetProcessorClock();
        FtdiRig::TearDown();
    }

    TFakePriority priority;
    std::shared_ptr<sim::TPinTarget> controller;
    TPluggedBridge bridge;
    std::unique_ptr<TISPUpdate> updater;
};

TEST_F(FtdiUpdaterTest, BitBangRatesReachTheChipAsTheDatasheetsDivisors) {
    ASSERT_TRUE(updater->OpenProgrammer());
    const TEmulatedFt232r& chip = *bridge.Chip;
    EXPECT_EQ(chip.Chip.BitMode, BRIDGE_MODE_ASYNC_BITBANG);
    EXPECT_EQ(chip.Chip.BitMask, 0xB9);
    EXPECT_EQ(chip.LatencyMs, 5u);
    // 38400 Bd is 3 MHz / 78.125: n = 78 with an eighth, coded 3 in bits 14 to 16.
    EXPECT_EQ(chip.BaudDivisor, 0xC04Eu);
    EXPECT_EQ(chip.Chip.BaudRate, 38400u);
    EXPECT_EQ(chip.Chip.PinWrites, Bytes{0x00});
    EXPECT_TRUE(controller->HeldInReset());

    updater->ConnectTarget();
    std::string sig;
    updater->ReadSignature(sig);
    EXPECT_EQ(sig, "1E9306");

    THexList image = Filled(8192, {{0, 0x100}, {0x1F00, 0x40}});
    updater->ChipErase();
    updater->ProgramFlash(image);
    EXPECT_EQ(controller->Target().Flash(), ValuesOf(image));
    updater->VerifyFlash(image, false);
    EXPECT_TRUE(AllStatus(image, TProgStatus::ps_verified));
    // 921600 Bd is 3 MHz / 3.25: n = 3 with two eighths, coded 2.
    EXPECT_EQ(chip.BaudDivisor, 0x8003u);
    EXPECT_EQ(chip.Chip.BaudRate, 923077u);
}

TEST_F(FtdiUpdaterTest, ABaudRateTheBridgeRefusesFailsTheOpen) {
    bridge.Chip->RefusedDivisor = 0xC04E;
    const TRaised raised = Raised([&] { updater->OpenProgrammer(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "FT_SetBaudRate - Invalid baud rate...");
    EXPECT_EQ(raised.Detail, "UPDATER");
}

TEST_F(FtdiUpdaterTest, OpensAProgrammerPluggedInAgainSinceTheLastCount) {
    // The firmware update dialog counts the bridges before it starts.
    ASSERT_EQ(GetFTDeviceCount(), BRIDGE_OK);
    ASSERT_EQ(UsbBridge().UsbDeviceCount, 1u);
    bridge = Replug(bridge, "QT000001");

    ASSERT_TRUE(updater->OpenProgrammer());
    EXPECT_TRUE(updater->IsOpen);
    EXPECT_EQ(bridge.Chip->Chip.BitMode, BRIDGE_MODE_ASYNC_BITBANG);
    updater->CloseProgrammer();
    EXPECT_EQ(usbstandin::OpenHandles(), 0);
}

}  // namespace
}  // namespace telvari::test
