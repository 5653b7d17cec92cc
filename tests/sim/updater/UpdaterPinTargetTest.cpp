#include <gtest/gtest.h>

#include "programmers/updater/UpdaterFixture.h"

namespace telvari::test {
namespace {

constexpr std::uint8_t Reset = sim::TPinTarget::ResetPin;
constexpr std::uint8_t Mosi = sim::TPinTarget::MosiPin;
constexpr std::uint8_t Miso = sim::TPinTarget::MisoPin;
constexpr std::uint8_t Sck = sim::TPinTarget::SckPin;
constexpr std::uint32_t Rate = 614400;

// The controller on its own pins, driven a pin state at a time.
class PinTargetTest : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }

    // One byte in SPI mode 0, RESET at the level `reset` gives; MISO sampled after each rising edge.
    std::uint8_t Shift(std::uint8_t in) {
        std::uint8_t out = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const std::uint8_t data = reset | ((in >> bit) & 1 ? Mosi : 0);
            target.OnPins(data, Rate);
            const bool before = target.DrivenLevels() & Miso;
            target.OnPins(data | Sck, Rate);
            const bool after = target.DrivenLevels() & Miso;
            EXPECT_EQ(before, after) << "MISO moves on the falling edge only";
            out = static_cast<std::uint8_t>((out << 1) | (after ? 1 : 0));
            target.OnPins(data, Rate);
        }
        return out;
    }
    Bytes Instruction(Bytes in) {
        Bytes out;
        for (std::uint8_t byte : in) out.push_back(Shift(byte));
        return out;
    }

    std::uint8_t reset = 0;
    TVirtualClock clock{1};
    sim::TPinTarget target{sim::TargetSpecFromDevice(sim::ProgrammerControllerDevice())};
};

TEST_F(PinTargetTest, ShiftsInstructionsBitByBitWhileHeldInReset) {
    reset = Reset;
    target.OnPins(0xFF, Rate);
    EXPECT_EQ(Instruction({0xAC, 0x53, 0x00, 0x00}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << "running, not listening";
    EXPECT_FALSE(target.Target().InProgrammingMode());

    reset = 0;
    target.OnPins(0x00, Rate);
    EXPECT_TRUE(target.HeldInReset());
    EXPECT_EQ(Instruction({0xAC, 0x53, 0x00, 0x00}), (Bytes{0x00, 0xAC, 0x53, 0xFF}));
    EXPECT_TRUE(target.Target().InProgrammingMode());
    EXPECT_EQ(Instruction({0x30, 0x00, 0x01, 0x00})[3], 0x93);
    ASSERT_EQ(target.Frames().size(), 2u);
    EXPECT_EQ(target.Frames()[1].In, (std::array<std::uint8_t, 4>{0x30, 0x00, 0x01, 0x00}));
    EXPECT_EQ(target.Frames()[1].Out[3], 0x93);

    target.OnPins(Reset, Rate);
    EXPECT_FALSE(target.Target().InProgrammingMode());
    EXPECT_EQ(target.DrivenLevels(), 0xFF);
}

TEST_F(PinTargetTest, FaultsHitTheInstructionsTheyNameAsOftenAsAsked) {
    target.OnPins(0x00, Rate);
    Instruction({0xAC, 0x53, 0x00, 0x00});
    target.SetFault(0x50, {sim::TPinFault::Kind::WrongOutput, 0x42, 1});
    target.SetFault(0xAC, {sim::TPinFault::Kind::Ignored, 0, 2});
    EXPECT_EQ(Instruction({0x50, 0x00, 0x00, 0x00})[3], 0x42);
    EXPECT_EQ(Instruction({0x50, 0x00, 0x00, 0x00})[3], 0xE1) << "cleared after one";
    EXPECT_EQ(Instruction({0xAC, 0xA0, 0xFF, 0x6F}), (Bytes{0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Instruction({0x50, 0x00, 0x00, 0x00})[3], 0xE1) << "the write was not taken";
    Instruction({0xAC, 0xA0, 0xFF, 0x6F});
    Instruction({0xAC, 0xA0, 0xFF, 0x6F});
    clock.Advance(10'000);
    EXPECT_EQ(Instruction({0x50, 0x00, 0x00, 0x00})[3], 0x6F);
}

TEST_F(PinTargetTest, SlippedControllerEchoesNothingUntilSckPulsesBringItBack) {
    target.SetSyncSlip(3, 1);
    target.OnPins(0x00, Rate);
    EXPECT_NE(Instruction({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
    // Three bits ahead: 29 more bring the next instruction back in step.
    for (int pulse = 0; pulse < 29; ++pulse) {
        target.OnPins(Sck, Rate);
        target.OnPins(0x00, Rate);
    }
    EXPECT_EQ(Instruction({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
    EXPECT_TRUE(target.Target().InProgrammingMode());
}

TEST_F(UpdaterTest, BridgeInputsReadTheControllersMisoAndItsOtherPinsAsTheyAre) {
    const std::size_t id = AddProgrammer("QT000001", sim::ProgrammerControllerDevice());
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
    bus->Device(id).InputPins = 0xBF;
    std::uint8_t pins = 0;
    ASSERT_EQ(GetFTBitMode(pins), BRIDGE_OK);
    EXPECT_EQ(pins, 0xBF) << "the controller runs: its MISO is not driven";

    ASSERT_EQ(SetFTBitMode(0xB9, BRIDGE_MODE_ASYNC_BITBANG), BRIDGE_OK);
    UsbBridge().UsbOutBuffer[0] = 0x00;
    WriteFTDevice(1);
    EXPECT_TRUE(Controller().HeldInReset());
    bus->Device(id).InputPins = 0xFF;
    ASSERT_EQ(GetFTBitMode(pins), BRIDGE_OK);
    EXPECT_EQ(pins, 0x06) << "MISO low at the start of an instruction";

    ASSERT_EQ(SetFTBitMode(0xB9, BRIDGE_MODE_RESET), BRIDGE_OK);
    EXPECT_FALSE(Controller().HeldInReset()) << "released pins are pulled high";
}

}  // namespace
}  // namespace telvari::test
