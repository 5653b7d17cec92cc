#include <gtest/gtest.h>

#include "programmers/isp/SmartUsbFixture.h"
#include "sim/jtag/JtagFirmware.h"
#include "sim/jtag/JtagTarget.h"

namespace telvari::test {
namespace {

using sim::TJtagTarget;
using TState = TJtagTarget::TState;

class JtagTargetTest : public ::testing::Test {
protected:
    // Clocks TMS levels, TDI low; returns the TDO levels.
    std::vector<bool> Tms(std::initializer_list<int> levels) {
        std::vector<bool> out;
        for (int level : levels) out.push_back(target.Clock(level != 0, false));
        return out;
    }
    // From Run-Test/Idle through a scan of one register and back; what came out, LSB first.
    std::uint32_t Scan(bool ir, std::uint32_t value, int bits) {
        if (ir) Tms({1, 1, 0, 0});
        else Tms({1, 0, 0});
        std::uint32_t out = 0;
        for (int bit = 0; bit < bits; ++bit)
            if (target.Clock(bit + 1 == bits, (value >> bit) & 1)) out |= 1u << bit;
        Tms({1, 0});
        return out;
    }

    sim::TJtagTargetSpec spec = sim::JtagTargetSpecFromDevice(DeviceNamed("ATmega128"));
    sim::TAvrTarget memory{spec.Memory};
    TJtagTarget target{spec, memory};
};

TEST_F(JtagTargetTest, FiveClocksWithTmsHighResetTheTapFromAnyState) {
    for (TState start : {TState::ShiftDR, TState::PauseIR, TState::UpdateDR, TState::Exit2IR}) {
        Tms({0});
        // Walk to the state, then reset.
        for (int guard = 0; target.State() != start && guard < 40; ++guard) target.Clock(guard % 3 == 0, false);
        Tms({1, 1, 1, 1, 1});
        EXPECT_EQ(target.State(), TState::TestLogicReset);
        EXPECT_EQ(target.Instruction(), 1) << "IDCODE after reset";
    }
}

TEST_F(JtagTargetTest, CaptureLoadsTheInstructionPatternAndTheIdCode) {
    Tms({1, 1, 1, 1, 1, 0});
    EXPECT_EQ(Scan(false, 0, 32), 0x0970203Fu);
    EXPECT_EQ(Scan(true, 0x0F, 4), 0x1u) << "Capture-IR loads 0001";
    EXPECT_EQ(Scan(false, 0xA5, 8), 0x4Au) << "BYPASS delays the data by one bit";
}

TEST_F(JtagTargetTest, ProgrammingIsEnabledOnlyWhileTheTargetIsHeldInReset) {
    Tms({1, 1, 1, 1, 1, 0});
    Scan(true, 4, 4);
    Scan(false, 0xA370, 16);
    EXPECT_FALSE(target.ProgEnabled());
    Scan(true, 12, 4);
    Scan(false, 1, 1);
    Scan(true, 4, 4);
    Scan(false, 0xA371, 16);
    EXPECT_FALSE(target.ProgEnabled());
    Scan(false, 0xA370, 16);
    EXPECT_TRUE(target.ProgEnabled());
    Scan(true, 12, 4);
    Scan(false, 0, 1);
    EXPECT_FALSE(target.ProgEnabled()) << "releasing reset ends programming";
}

TEST_F(JtagTargetTest, TheFirmwareShiftsDataLowByteFirstAndReturnsWhatCameOut) {
    sim::TJtagFirmware firmware(sim::JtagTargetSpecFromDevice(DeviceNamed("ATmega128")));
    std::vector<std::uint8_t> reply;
    // A stray byte, a link command, the TAP reset and idle, BYPASS, one byte through it.
    firmware.OnWrite(std::vector<std::uint8_t>{0xFF, 'V', 'W', 8, 0xFF, 'W', 1, 0, '3', 0x0F}, reply);
    EXPECT_EQ(reply, (std::vector<std::uint8_t>{0x03, 0x73, '\r', '\r', '\r', '\r'}));
    reply.clear();
    // 0x0180 arrives as 0x80, 0x01 and comes out one bit later, low byte first too.
    firmware.OnWrite(std::vector<std::uint8_t>{'4', 0, 2, 0x80, 0x01, 0, 16, '2', 0, 2}, reply);
    EXPECT_EQ(reply, (std::vector<std::uint8_t>{'\r', 0x00, 0x03, '\r'}));
}


// The programming interface's poll commands ("Poll for Fuse Write complete",
// 0110111_00000000) read the done flag on bit 9 of the 15 bits shifted out.
TEST_F(JtagTargetTest, AWriteReportsDoneOnBitNineOfTheFifteenBitsShiftedOut) {
    target.SetBusyReads(4);
    Tms({1, 1, 1, 1, 1, 0});
    Scan(true, 12, 4);
    Scan(false, 1, 1);
    Scan(true, 4, 4);
    Scan(false, 0xA370, 16);
    Scan(true, 5, 4);
    for (std::uint32_t command : {0x2340u, 0x13E2u, 0x3300u, 0x3100u, 0x3300u, 0x3300u}) Scan(false, command, 15);
    std::vector<std::uint32_t> status;
    for (int poll = 0; poll < 4; ++poll) status.push_back(Scan(false, 0x3300, 15) >> 8);
    EXPECT_EQ(status, (std::vector<std::uint32_t>{0x00, 0x00, 0x02, 0x02})) << "busy, then done";
    EXPECT_EQ(memory.LowFuse(), 0xE2);
}

TEST_F(JtagTargetTest, TheFirmwarePacksAShortLastByteFromTheTop) {
    sim::TJtagFirmware firmware(sim::JtagTargetSpecFromDevice(DeviceNamed("ATmega128")));
    std::vector<std::uint8_t> reply;
    // After the TAP reset the IDCODE register is selected; 15 of its bits,
    // 010_0000_0011_1111, leave its last seven at the top of the second byte.
    firmware.OnWrite(std::vector<std::uint8_t>{'W', 8, 0xFF, 'W', 1, 0, '4', 0, 2, 0, 0, 0, 15, '2', 0, 2}, reply);
    EXPECT_EQ(reply, (std::vector<std::uint8_t>{'\r', '\r', '\r', 0x3F, 0x40, '\r'}));
    reply.clear();
    // Programming enabled and the fuse-read mode chosen: the status of a target
    // that is not busy has bit 9 set, which arrives as 4 in the second byte.
    firmware.OnWrite(std::vector<std::uint8_t>{'3', 12, '4', 0, 1, 1, 0, 1, '3', 4, '4', 0, 2, 0x70, 0xA3, 0, 16,
                                               '3', 5, '4', 0, 2, 0x04, 0x23, 0, 15, '4', 0, 2, 0x00, 0x32, 0, 15,
                                               '2', 0, 2},
                     reply);
    ASSERT_EQ(reply.size(), 10u);
    EXPECT_EQ(reply[8], 0x04);
}

}  // namespace
}  // namespace telvari::test
