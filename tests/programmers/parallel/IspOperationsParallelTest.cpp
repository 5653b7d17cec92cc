#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ScriptedHost.h"
#include "programmers/protocol/SmartParallel.h"
#include "programmers/timing/Clock.h"
#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"

namespace telvari {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The parallel link's side of the operations: every byte goes straight to the
// parallel programmer's firmware, one at a time, and its answers come back in order.
class TDirectLink final : public TSmartParallel {
public:
    explicit TDirectLink(const TDevice& device)
        : Firmware(sim::TargetSpecFromDevice(device)) {
        Firmware.SetParallelCommandSet(true);
    }

    void ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count, std::uint8_t) override {
        Send({cmd, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
        for (int i = 0; i < count; ++i) dest[static_cast<std::size_t>(offset + i)] = ReadByte();
        CheckReply();
    }
    std::uint8_t ReadByte() override {
        if (!WaitReady()) throw EISPException("ISP timed out: try a different programming speed in setup", "", "");
        const std::uint8_t b = answers_.front();
        answers_.pop_front();
        return b;
    }
    void WriteByte(std::uint8_t value) override {
        Sent.push_back(value);
        std::vector<std::uint8_t> reply;
        Firmware.OnWrite(std::span<const std::uint8_t>(&value, 1), reply);
        answers_.insert(answers_.end(), reply.begin(), reply.end());
    }
    bool WaitReady() override { return !answers_.empty(); }

    void EnterProgMode() override {
        SendParameters(true);
        Send({'P'});
        CheckReply();
        InProgMode = true;
    }
    void LeaveProgMode() override {
        if (InProgMode) {
            Send({'p'});
            CheckReply();
        }
        InProgMode = false;
    }
    void ConnectTarget() override {
        if (!InProgMode) EnterProgMode();
    }

    sim::TIspFirmware Firmware;
    Bytes Sent;

private:
    std::deque<std::uint8_t> answers_;
};

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class IspParallelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        RegisterProgrammerKinds();
        SetClock(&clock);
    }
    void TearDown() override {
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        SetClock(nullptr);
    }
    std::unique_ptr<TDirectLink> Link(const char* name) {
        const TDevice& device = *DeviceList().FindByName(name);
        auto link = std::make_unique<TDirectLink>(device);
        link->SetHardwareName("MORVEX ISP");
        link->SetHost(&host);
        link->SetDevice(device);
        return link;
    }

    TVirtualClock clock;
    test::TScriptedHost host;
};

TEST_F(IspParallelTest, FusesGoAtTheSlowClockAndBackToTheChosenOne) {
    auto link = Link("ATmega328");
    // The chosen speed (factor 3) is too fast for this target; the slow one (50) is not.
    ProgrammerGlobals().SckSlowdown = 2;
    link->Firmware.Target().SetMaxSckHz(100000);
    link->ConnectTarget();
    link->SendParameters(false);
    link->WriteFuseHigh(0xD1);
    EXPECT_EQ(link->Firmware.Target().HighFuse(), 0xD1);
    EXPECT_EQ(link->Firmware.ClockFactor(), 3);
    EXPECT_EQ(link->ReadFuseHigh(), 0xD1);
    EXPECT_EQ(link->Firmware.ClockFactor(), 3);
    EXPECT_EQ(link->LastHighFuse, 0) << "only the USB link remembers fuses";
}

// The lock byte is read back at the slow clock, as every lock read on this link,
// and a part that did not keep it fails the write.
TEST_F(IspParallelTest, TheLockIsReadBackAndAPartThatDidNotKeepItFails) {
    auto link = Link("ATmega328");
    link->ConnectTarget();
    link->WriteLockBits(0xFC);
    EXPECT_EQ(link->Firmware.Target().LockByte() & 0x03, 0x00);

    auto lossy = Link("ATmega328");
    lossy->Firmware.Target().LoseWrites(sim::TFuseSlot::Lock);
    lossy->ConnectTarget();
    try {
        lossy->WriteLockBits(0xFC);
        ADD_FAILURE() << "a lock the part did not keep passed";
    } catch (const EVerifyError& e) {
        EXPECT_STREQ(e.what(), "Lockbits: Verification Failed");
    }
}

TEST_F(IspParallelTest, CalibrationBytesThroughRawInstructions) {
    auto link = Link("ATmega8");
    std::string hex;
    link->ReadCalibrationBytes(4, hex);
    EXPECT_EQ(hex, "9A9B9C9D");
    EXPECT_TRUE(Contains(link->Sent, {'I', 0x38, 'I', 0x00, 'I', 0x03, 'I', 0xFF}));
    link->Sent.clear();
    EXPECT_EQ(link->ReadCalibrationByte(), 0x9A);
    EXPECT_TRUE(Contains(link->Sent, {'K', 'T'})) << "no index follows 'K'";
}

TEST_F(IspParallelTest, PageRecordsNameThePageNumber) {
    auto link = Link("ATmega328");
    THexList flash;
    flash.SetSize(0x8000);
    for (std::uint32_t a = 0x180; a < 0x200; ++a) flash.SetValue(a, static_cast<std::uint8_t>(a));
    link->ProgramFlash(flash);
    EXPECT_TRUE(Contains(link->Sent, {'Q', 1, 0, 0x80, 0x00, 0x03, 0x80}));
    EXPECT_EQ(link->Firmware.Target().Flash()[0x180], 0x80);
    EXPECT_EQ(link->Firmware.Target().Flash()[0x1FE], 0xFE);
    EXPECT_EQ(link->Firmware.Target().Flash()[0x17F], 0xFF);
}

TEST_F(IspParallelTest, EmptyEepromHasNoHint) {
    auto link = Link("ATmega328");
    THexList eeprom;
    eeprom.SetSize(1024);
    try {
        link->ProgramEEPROM(eeprom);
        ADD_FAILURE() << "an empty image is refused";
    } catch (const EISPException& e) {
        EXPECT_EQ(e.Message(), "EEPROM buffer is empty");
        EXPECT_EQ(e.Hint, "");
    }
    EXPECT_TRUE(link->Sent.empty());
}

}  // namespace
}  // namespace telvari
