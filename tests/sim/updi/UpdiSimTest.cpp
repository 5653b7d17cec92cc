#include <gtest/gtest.h>

#include "programmers/updi/UpdiRig.h"

namespace telvari::test {
namespace {

using UpdiSimTest = UpdiRig;

// One simulated programmer from the environment answers whichever kind opens it.
TEST_F(UpdiSimTest, TheInstalledProgrammerAnswersTheKindThatOpensIt) {
    setenv("TELVARI_BRIDGE", "sim", 1);
    setenv("TELVARI_SIM_DEVICE", "ATtiny1614", 1);
    const bool installed = sim::InstallBridgeFromEnvironment(SetBridgeBackend);
    unsetenv("TELVARI_BRIDGE");
    unsetenv("TELVARI_SIM_DEVICE");
    ASSERT_TRUE(installed);

    updi->SetDevice(DeviceNamed("ATtiny1614"));
    ASSERT_TRUE(updi->OpenProgrammer());
    THexList flash = Image(16384);
    flash.SetValue(0x100, 0x5A);
    updi->ProgramFlash(flash);
    EXPECT_EQ(updi->LastSignature, "1E9422");
    updi->CloseProgrammer();

    // The ISP kind finds the same programmer, and its own firmware behind it.
    std::unique_ptr<TSmartUSB> isp = MakeProgrammer();
    isp->SetDevice(DeviceNamed("ATtiny1614"));
    ASSERT_TRUE(isp->OpenProgrammer());
    EXPECT_EQ(ProgrammerGlobals().LinkType, LinkUsbIsp);
    isp->CloseProgrammer();

    // The UPDI target kept what was written while the other kind had the programmer.
    ASSERT_TRUE(updi->OpenProgrammer());
    THexList read = Image(16384);
    updi->ReadFlash(read);
    EXPECT_EQ(read.GetValue(0x100), 0x5A);
    updi->CloseProgrammer();
}

TEST_F(UpdiSimTest, ADeviceWithoutUpdiGivesAProgrammerWithoutTarget) {
    EXPECT_EQ(sim::MakeUpdiFirmware("PIC16F84"), nullptr);
    auto firmware = sim::MakeUpdiFirmware("ATmega328");
    ASSERT_NE(firmware, nullptr);
    tap = std::make_shared<TUpdiTap>(std::static_pointer_cast<sim::TUpdiFirmware>(firmware));
    Bus().AddProgrammer("QT000001", tap);
    updi->SetDevice(DeviceNamed("ATtiny1614"));
    ASSERT_TRUE(updi->OpenProgrammer());
    const TRaised raised = Raised([&] { updi->ConnectTarget(); });
    EXPECT_EQ(raised.Message, "No Target: Check Connections and Reset Programmer");
}

// The target's NVM as the firmware drives it, byte for byte.
TEST_F(UpdiSimTest, FirmwareCommandsAndAnswers) {
    const struct {
        const char* name;
        std::vector<Bytes> commands;
        Bytes answer;
    } cases[] = {
        {"generator probe", {{0xA3}}, {0x00, '\r'}},
        {"memory outside programming mode", {{'y', 1, 0, 0x00, 0x80, 0x00}}, {'?', 'C'}},
        {"entry and signature", {{'x', 15, 0}, {'e'}, {'i', 0x00, 0x11}}, {'\r', '\r', 0x1E, 0x94, 0x22, '\r'}},
        {"Flash page write through \"H\"",
         {{'e'}, {'H', 2, 0, 0x00, 0x80, 0x00, 4, 1, 2}},
         {'\r', '?', 'A'}},
        {"EEPROM page write through \"Y\"",
         {{'e'}, {'Y', 2, 0, 0x00, 0x14, 0x00, 4, 1, 2}},
         {'\r', '?', 'A'}},
        {"plain write only clears bits",
         {{'e'}, {'Y', 2, 0, 0x00, 0x80, 0x00, 2, 0x0F, 0xF0}, {'Y', 2, 0, 0x00, 0x80, 0x00, 2, 0xF0, 0xFF},
          {'y', 2, 0, 0x00, 0x80, 0x00}},
         {'\r', '\r', '\r', 0x00, 0xF0, '\r'}},
        {"erase-write replaces",
         {{'e'}, {'Y', 2, 0, 0x00, 0x80, 0x00, 4, 0x0F, 0xF0}, {'Y', 2, 0, 0x00, 0x80, 0x00, 4, 0xF0, 0xFF},
          {'y', 2, 0, 0x00, 0x80, 0x00}},
         {'\r', '\r', '\r', 0xF0, 0xFF, '\r'}},
        {"fuse write and read",
         {{'e'}, {')', 0x85, 0x12, 0x00, 1, 0xAB}, {'(', 0x84, 0x12, 0x00, 3}},
         {'\r', '\r', 0x00, 0xAB, 0x07, '\r'}},
        {"fuse write outside programming mode", {{')', 0x8A, 0x12, 0x00, 1, 0x00}}, {'?', 'C'}},
        {"lock then entry", {{'e'}, {')', 0x8A, 0x12, 0x00, 1, 0x00}, {'=', 'e'}}, {'\r', '\r', '\r', '?', 'L'}},
        {"erase key opens a locked device",
         {{'e'}, {')', 0x8A, 0x12, 0x00, 1, 0x00}, {'=', 'x', 15, 0x08, 'e'}, {'(', 0x8A, 0x12, 0x00, 1}},
         {'\r', '\r', '\r', '\r', '\r', 0xC5, '\r'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TUpdiFirmware firmware(sim::UpdiTargetSpecFromDevice(DeviceNamed("ATtiny1614")));
        Bytes answer;
        for (const Bytes& command : c.commands) firmware.OnWrite(command, answer);
        EXPECT_EQ(answer, c.answer);
    }
}

// A megaAVR 0 reads the reserved bit 2 of SYSCFG0 as 1 whatever was written:
// the Arduino Nano Every's 0xC9 reads back 0xCD (arduino/ArduinoCore-megaavr#119).
TEST_F(UpdiSimTest, AMegaAvr0ReadsItsReservedSysCfg0BitAsOne) {
    for (const auto& [device, read] : {std::pair{"ATmega4809", 0xCD}, std::pair{"ATtiny1614", 0xC9}}) {
        SCOPED_TRACE(device);
        sim::TUpdiFirmware firmware(sim::UpdiTargetSpecFromDevice(DeviceNamed(device)));
        Bytes answer;
        const Bytes commands[] = {{'e'}, {')', 0x85, 0x12, 0x00, 1, 0xC9}, {'(', 0x85, 0x12, 0x00, 1}};
        for (const Bytes& command : commands) firmware.OnWrite(command, answer);
        EXPECT_EQ(answer, (Bytes{'\r', '\r', static_cast<std::uint8_t>(read), '\r'}));
    }
}

}  // namespace
}  // namespace telvari::test
