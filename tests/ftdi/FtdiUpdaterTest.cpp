#include <gtest/gtest.h>

#include <functional>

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

TEST_F(FtdiUpdaterTest, AProgrammerTheUserMayNotOpenIsReportedAsSuch) {
    usbstandin::DenyAccess(bridge.Port);
    const TRaised raised = Raised([&] { updater->OpenProgrammer(); });
    EXPECT_EQ(raised.Kind, TRaised::Isp);
    EXPECT_EQ(raised.Message, "Programmer found but it cannot be opened: no permission to use its USB device");
    EXPECT_EQ(raised.Hint,
              "Install the udev rule udev/60-telvari.rules as README.md says, then unplug and plug in the programmer");
    EXPECT_EQ(raised.Detail, "UPDATER");
    EXPECT_FALSE(updater->IsOpen);
}

// An update cut off by pulling the programmer says that the programmer is gone,
// at whichever step the next bridge call finds it so.
TEST_F(FtdiUpdaterTest, AnUpdateCutOffByUnpluggingSaysTheProgrammerIsGone) {
    THexList image = Filled(8192, {{0, 0x100}, {0x1F00, 0x40}});
    const struct {
        const char* name;
        // Run with the programmer pulled at the first pin write of the last step.
        std::function<void()> steps;
        std::function<void()> last;
        const char* raised;
    } cases[] = {
        {"while connecting", [] {}, [&] { updater->ConnectTarget(); }, "FT_GetBitMode - Device not found..."},
        {"while programming", [&] { updater->ConnectTarget(); },
         [&] {
             updater->ProgramFlash(image);
             updater->VerifyFlash(image, false);
         },
         "FT_SetBaudRate - Device not found..."},
        {"while verifying",
         [&] {
             updater->ConnectTarget();
             updater->ProgramFlash(image);
         },
         [&] { updater->VerifyFlash(image, false); }, "FT_GetBitMode - Device not found..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        usbstandin::UnplugAll();
        controller = sim::MakeProgrammerController();
        bridge = Plug(sim::ProgrammerDescription, "QT000001", {}, controller);
        ASSERT_TRUE(updater->OpenProgrammer());
        c.steps();
        bridge.Chip->AfterBulkOut = [this] { usbstandin::Unplug(bridge.Port); };
        const TRaised raised = Raised(c.last);
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, c.raised);
        EXPECT_EQ(raised.Detail, "UPDATER");
        updater->CloseProgrammer();
        EXPECT_EQ(usbstandin::OpenHandles(), 0);
    }
}

}  // namespace
}  // namespace telvari::test
