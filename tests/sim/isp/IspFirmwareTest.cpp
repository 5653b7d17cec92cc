#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programmers/timing/Clock.h"
#include "sim/isp/IspFirmware.h"

namespace telvari::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TAvrTargetSpec PagedSpec() {
    TAvrTargetSpec spec;
    spec.Signature = {0x1E, 0x95, 0x0F};
    spec.FlashSize = 32768;
    spec.EepromSize = 1024;
    spec.PagedFlash = true;
    spec.FlashPageSize = 128;
    spec.EepromPageSize = 4;
    spec.Calibration = {0x7C};
    spec.LowFuse = {true, "ACA0XX??", "5000XX??", "efSRFCBA", 0x62};
    spec.LockBits = {true, "ACFFXX??", "5800XX??", "11YXWVUT", 0xFF, 0x3F};
    return spec;
}

class IspFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }

    Bytes Send(TIspFirmware& fw, Bytes data) {
        Bytes reply;
        fw.OnWrite(data, reply);
        return reply;
    }
    static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

    TVirtualClock clock;
};

TEST_F(IspFirmwareTest, IdentifiesAndReadsTheSignatureOnlyInProgrammingMode) {
    TIspFirmware fw(PagedSpec());
    EXPECT_EQ(Send(fw, {'S'}), Text("RIZUVUDUR\r"));
    EXPECT_EQ(Send(fw, {'V'}), (Bytes{0x03, 0x73, '\r'}));
    EXPECT_EQ(Send(fw, {'s'}), (Bytes{0xFF, 0xFF, 0xFF, '\r'})) << "what the target clocks back";
    EXPECT_EQ(Send(fw, {'P'}), Bytes{'\r'});
    EXPECT_EQ(Send(fw, {'s'}), (Bytes{0x1E, 0x95, 0x0F, '\r'}));
    EXPECT_EQ(Send(fw, {'K', 0}), (Bytes{0x7C, '\r'}));
    EXPECT_EQ(Send(fw, {'p', 's'}), (Bytes{'\r', 0xFF, 0xFF, 0xFF, '\r'}));
    // The programmer's controller restarts with its pins let go: the target runs.
    Send(fw, {'P'});
    fw.OnReset();
    EXPECT_EQ(Send(fw, {'s'}), (Bytes{0xFF, 0xFF, 0xFF, '\r'}));
    EXPECT_EQ(Send(fw, {'R', '+', 0x00, 0xFF}), Bytes{}) << "no answer to link commands or stray bytes";
}

TEST_F(IspFirmwareTest, PagedFlashAndEepromRoundTripAcrossSplitWrites) {
    TIspFirmware fw(PagedSpec());
    Send(fw, {'O', 0x15, 0x04, 0x00});
    Send(fw, {'P'});
    Bytes page(128);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i);
    // Two pages: page 2 (word address 0x80) and page 5 (0x140), the second arriving byte by byte.
    Bytes first{'Q', 2, 0, 128, 0x00, 0x80};
    first.insert(first.end(), page.begin(), page.end());
    EXPECT_EQ(Send(fw, first), Bytes{});
    Bytes second{128, 0x01, 0x40};
    second.insert(second.end(), page.begin(), page.end());
    Bytes reply;
    for (std::uint8_t b : second) fw.OnWrite(std::span(&b, 1), reply);
    EXPECT_EQ(reply, Bytes{'\r'});
    EXPECT_EQ(fw.Target().Flash()[0x100 + 5], 5);
    EXPECT_EQ(fw.Target().Flash()[0x280 + 127], 127);
    EXPECT_EQ(fw.Target().Flash()[0x200], 0xFF);

    EXPECT_EQ(Send(fw, {'z', 0, 'A', 0x01, 0x02}), (Bytes{'\r', '\r'}));
    EXPECT_EQ(Send(fw, {'b', 3, 0}), (Bytes{2, 3, 4, '\r'}));
    EXPECT_EQ(Send(fw, {'b', 1, 0}), (Bytes{5, '\r'})) << "the address advances";

    // EEPROM: one 4-byte page block at 0x10, one 2-byte block at 0x3FE.
    EXPECT_EQ(Send(fw, {'G', 0, 2, 0x00, 0x10, 4, 1, 2, 3, 4, 0x03, 0xFE, 2, 9, 8}), Bytes{'\r'});
    EXPECT_EQ(fw.Target().Eeprom()[0x13], 4);
    EXPECT_EQ(fw.Target().Eeprom()[0x3FF], 8);
    Send(fw, {'z', 0, 'A', 0x00, 0x00});
    const Bytes eeprom = Send(fw, {'g'});
    ASSERT_EQ(eeprom.size(), 65u);
    EXPECT_EQ(eeprom[0x10], 1);
    EXPECT_EQ(eeprom[64], '\r');
}

TEST_F(IspFirmwareTest, BlockWritesGoByteWiseOnAnOldPart) {
    TAvrTargetSpec spec;
    spec.Signature = {0x1E, 0x93, 0x01};
    spec.FlashSize = 8192;
    spec.FlashPageSize = 1;
    spec.EchoesEnable = false;
    TIspFirmware fw(spec);
    Send(fw, {'P', 'z', 0, 'A', 0x00, 0x40});
    Bytes block{'B'};
    for (int i = 0; i < 64; ++i) block.push_back(i == 3 ? 0xFF : static_cast<std::uint8_t>(0xA0 + i));
    EXPECT_EQ(Send(fw, block), Bytes{'\r'});
    EXPECT_EQ(fw.Target().Flash()[0x40], 0xA0);
    EXPECT_EQ(fw.Target().Flash()[0x43], 0xFF);
    EXPECT_EQ(fw.Target().Flash()[0x7F], 0xA0 + 63);
}

TEST_F(IspFirmwareTest, FuseLockAndRawInstructions) {
    TIspFirmware fw(PagedSpec());
    Send(fw, {'P'});
    EXPECT_EQ(Send(fw, {'f', 0x50, 0x00, 0xFF}), (Bytes{0x62, '\r'}));
    EXPECT_EQ(Send(fw, {'F', 0xAC, 0xA0, 0xE2}), Bytes{'\r'});
    EXPECT_EQ(Send(fw, {'f', 0x50, 0x00, 0xFF}), (Bytes{0xE2, '\r'}));
    EXPECT_EQ(Send(fw, {'L', 0xFF, 0xFC}), Bytes{'\r'});
    EXPECT_EQ(Send(fw, {'l'}), (Bytes{0xFC, '\r'}));
    // A signature instruction byte by byte through 'I'.
    EXPECT_EQ(Send(fw, {'I', 0x30, 'I', 0x00, 'I', 0x01}), (Bytes{0x00, '\r', 0x30, '\r', 0x00, '\r'}));
    EXPECT_EQ(Send(fw, {'I', 0x00}), (Bytes{0x95, '\r'}));
}

TEST_F(IspFirmwareTest, InjectedFaultsSpoilOneAnswerAndKeepTheStreamInStep) {
    struct Case {
        const char* name;
        TFirmwareFault fault;
        Bytes expected;
    };
    const std::vector<Case> cases{
        {"error code", {TFirmwareFault::Kind::ErrorCode, 'C'}, {'?', 'C'}},
        {"wrong first byte", {TFirmwareFault::Kind::WrongFirstByte, 'x'}, {0x1E, 0x95, 0x0F, 'x'}},
        {"silence", {TFirmwareFault::Kind::Silence, 0}, {}},
        {"short read", {TFirmwareFault::Kind::ShortRead, 2}, {0x1E, 0x95}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIspFirmware fw(PagedSpec());
        Send(fw, {'P'});
        fw.SetFault('s', c.fault);
        EXPECT_EQ(Send(fw, {'s'}), c.expected);
        EXPECT_EQ(Send(fw, {'s'}), (Bytes{0x1E, 0x95, 0x0F, '\r'})) << "the fault hits once";
    }

    TIspFirmware fw(PagedSpec());
    Send(fw, {'P'});
    fw.SetFault('Q', {TFirmwareFault::Kind::ErrorCode, 'C'});
    Bytes q{'Q', 1, 0, 128, 0, 0};
    q.resize(q.size() + 128, 0x00);
    EXPECT_EQ(Send(fw, q), (Bytes{'?', 'C'}));
    EXPECT_EQ(fw.Target().Flash()[0], 0xFF) << "a refused command writes nothing";
    EXPECT_EQ(Send(fw, {'l'}), (Bytes{0xFF, '\r'})) << "all page bytes were consumed";

    fw.SetFault('P', {TFirmwareFault::Kind::ErrorCode, 'C', -1});
    EXPECT_EQ(Send(fw, {'P'}), (Bytes{'?', 'C'}));
    EXPECT_EQ(Send(fw, {'P'}), (Bytes{'?', 'C'}));
}

TEST_F(IspFirmwareTest, PowerPinShortsAndClockLimit) {
    TIspFirmware fw(PagedSpec());
    fw.SetSelfPowered(false);
    Send(fw, {'O', 0x15, 0x00, 0});
    EXPECT_EQ(Send(fw, {'r'}), (Bytes{'?', '-'}));
    EXPECT_EQ(Send(fw, {'P'}), (Bytes{'?', 'C'})) << "an unpowered target does not answer";
    EXPECT_EQ(Send(fw, {'q', 0xFF, 'r'}), (Bytes{'\r', '\r'}));
    EXPECT_EQ(Send(fw, {'P'}), Bytes{'\r'});

    EXPECT_EQ(Send(fw, {'Z'}), Bytes{'\r'});
    fw.SetPinShort('3');
    EXPECT_EQ(Send(fw, {'Z'}), (Bytes{'?', '3'}));

    fw.Target().SetMaxSckHz(150'000);
    Send(fw, {'p', 'O', 0x15, 0x00, 9});  // 200 kHz
    EXPECT_EQ(Send(fw, {'P'}), (Bytes{'?', 'C'}));
    EXPECT_EQ(Send(fw, {'s'}), (Bytes{0xFF, 0xFF, 0xFF, '\r'}));
    Send(fw, {'O', 0x15, 0x00, 18});  // 105 kHz
    EXPECT_EQ(Send(fw, {'P'}), Bytes{'\r'});
}

}  // namespace
}  // namespace telvari::sim
