#include <gtest/gtest.h>

#include <array>

#include "programmers/timing/Clock.h"
#include "sim/target/AvrTarget.h"

namespace telvari::sim {
namespace {

constexpr std::uint32_t Sck = 1'000'000;

TTargetFuse Fuse(std::string write, std::string read, std::string writeLayout, std::uint8_t def,
                 std::uint8_t kept = 0xFF, std::string readOrder = "") {
    return {true, std::move(write), std::move(read), std::move(writeLayout), def, kept, std::move(readOrder)};
}

TAvrTargetSpec Mega2560Like() {
    TAvrTargetSpec spec;
    spec.Name = "big";
    spec.Signature = {0x1E, 0x98, 0x01};
    spec.FlashSize = 0x40000;
    spec.EepromSize = 4096;
    spec.PagedFlash = true;
    spec.FlashPageSize = 256;
    spec.EepromPageSize = 8;
    spec.ExtendedAddress = true;
    spec.Calibration = {0x9A};
    spec.LowFuse = Fuse("ACA0XX??", "5000XX??", "efSRFCBA", 0x62);
    spec.HighFuse = Fuse("ACA8XX??", "5808XX??", "GZK+QPON", 0x99);
    spec.ExtFuse = Fuse("ACA4XX??", "5008XX??", "111111hg", 0xFF, 0x07);
    spec.LockBits = Fuse("ACE0XX??", "5800XX??", "11YXWVUT", 0xFF, 0x3F);
    return spec;
}

// An old part: byte-wise Flash, no echo, and one instruction for fuse and lock
// writes. With a shared read, one instruction reads the fuse and lock bits
// together, each in a place of its own ("12Sx xxxF").
TAvrTargetSpec OldPart(bool sharedRead = false) {
    TAvrTargetSpec spec;
    spec.Name = "old";
    spec.Signature = {0x1E, 0x91, 0x05};
    spec.FlashSize = 2048;
    spec.EepromSize = 128;
    spec.FlashPageSize = 1;
    spec.EchoesEnable = false;
    if (sharedRead) {
        spec.LowFuse = Fuse("AC??XXXX", "58XXXX??", "1011111M", 0xBF, 0x01, "xxxxxxx0");
        spec.LockBits = Fuse("AC??XXXX", "58XXXX??", "11111UT1", 0xFF, 0x06, "12xxxxxx");
    } else {
        spec.LowFuse = Fuse("AC??XXXX", "50XXXX??", "101IHCBA", 0xBA, 0x1F);
        spec.LockBits = Fuse("AC??XXXX", "58XXXX??", "11111UT1", 0xFF, 0x06);
    }
    return spec;
}

class AvrTargetTest : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }

    // Sends one instruction and returns the four bytes clocked back.
    static std::array<std::uint8_t, 4> Frame(TAvrTarget& t, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                             std::uint8_t d, std::uint32_t sck = Sck) {
        return {t.Transfer(a, sck), t.Transfer(b, sck), t.Transfer(c, sck), t.Transfer(d, sck)};
    }
    static std::uint8_t Out(TAvrTarget& t, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d = 0) {
        return Frame(t, a, b, c, d)[3];
    }
    void Enter(TAvrTarget& t) {
        t.SetReset(true);
        Frame(t, 0xAC, 0x53, 0x00, 0x00);
    }
    void Settle() { clock.Advance(200'000); }

    TVirtualClock clock;
};

TEST_F(AvrTargetTest, ProgrammingEnableEchoesAndGatesEveryInstruction) {
    TAvrTarget t(Mega2560Like());
    EXPECT_EQ(Frame(t, 0x30, 0x00, 0x00, 0x00)[3], 0xFF) << "reset released: the target runs";
    t.SetReset(true);
    EXPECT_EQ(Out(t, 0x30, 0x00, 0x00), 0xFF) << "no signature before programming enable";
    EXPECT_EQ(Frame(t, 0xAC, 0x53, 0x00, 0x00)[2], 0x53);
    EXPECT_TRUE(t.InProgrammingMode());
    EXPECT_EQ(Out(t, 0x30, 0x00, 0x00), 0x1E);
    EXPECT_EQ(Out(t, 0x30, 0x00, 0x01), 0x98);
    EXPECT_EQ(Out(t, 0x30, 0x00, 0x02), 0x01);
    EXPECT_EQ(Out(t, 0x38, 0x00, 0x00), 0x9A);
    EXPECT_EQ(Out(t, 0x38, 0x00, 0x01), 0xFF) << "only one calibration byte";
    t.SetReset(false);
    EXPECT_FALSE(t.InProgrammingMode());
}

TEST_F(AvrTargetTest, TooFastClockAndAbsentTargetAnswerOnes) {
    TAvrTarget t(Mega2560Like());
    t.SetMaxSckHz(250'000);
    t.SetReset(true);
    EXPECT_EQ(Frame(t, 0xAC, 0x53, 0x00, 0x00, 400'000)[2], 0xFF);
    EXPECT_FALSE(t.InProgrammingMode());
    EXPECT_EQ(Frame(t, 0xAC, 0x53, 0x00, 0x00, 200'000)[2], 0x53);
    EXPECT_TRUE(t.InProgrammingMode());

    TAvrTarget absent(Mega2560Like());
    absent.SetAbsent(true);
    Enter(absent);
    EXPECT_FALSE(absent.InProgrammingMode());
    EXPECT_EQ(Out(absent, 0x30, 0x00, 0x00), 0xFF);
}

TEST_F(AvrTargetTest, PagedFlashWritesOnlyClearBitsUntilErase) {
    TAvrTarget t(Mega2560Like());
    Enter(t);
    auto writePage = [&](std::uint8_t ext, std::uint16_t wordAddress, std::uint8_t low, std::uint8_t high) {
        Frame(t, 0x4D, 0x00, ext, 0x00);
        for (std::uint8_t w = 0; w < 128; ++w) {
            Frame(t, 0x40, 0x00, w, low);
            Frame(t, 0x48, 0x00, w, high);
        }
        Frame(t, 0x4C, static_cast<std::uint8_t>(wordAddress >> 8), static_cast<std::uint8_t>(wordAddress), 0);
        Settle();
    };
    writePage(0, 0x0080, 0xF0, 0x0F);
    EXPECT_EQ(t.Flash()[0x100], 0xF0);
    EXPECT_EQ(t.Flash()[0x1FF], 0x0F);
    EXPECT_EQ(t.Flash()[0x0FF], 0xFF);
    writePage(0, 0x0080, 0x3C, 0xFF);
    EXPECT_EQ(t.Flash()[0x100], 0x30) << "a second write only clears bits";
    writePage(1, 0x0000, 0x11, 0x22);
    EXPECT_EQ(t.Flash()[0x20000], 0x11) << "extended address selects the upper 128 KB";
    EXPECT_EQ(t.Flash()[0x00000], 0xFF);
    Frame(t, 0x4D, 0x00, 0x01, 0x00);
    EXPECT_EQ(Out(t, 0x28, 0x00, 0x00), 0x22);

    Frame(t, 0xAC, 0x80, 0x00, 0x00);
    EXPECT_EQ(Out(t, 0x20, 0x00, 0x80), 0xFF) << "busy during the erase";
    Settle();
    Frame(t, 0x4D, 0x00, 0x00, 0x00);
    EXPECT_EQ(Out(t, 0x20, 0x00, 0x80), 0xFF);
    EXPECT_EQ(t.Flash()[0x20000], 0xFF);
}

TEST_F(AvrTargetTest, ByteWiseFlashIgnoresInstructionsWhileBusy) {
    TAvrTarget t(OldPart());
    Enter(t);
    EXPECT_TRUE(t.InProgrammingMode()) << "no echo needed";
    Frame(t, 0x40, 0x00, 0x10, 0x12);
    Frame(t, 0x48, 0x00, 0x10, 0x34);
    EXPECT_EQ(t.Flash()[0x20], 0x12);
    EXPECT_EQ(t.Flash()[0x21], 0xFF) << "written during the first byte's write cycle";
    Settle();
    Frame(t, 0x48, 0x00, 0x10, 0x34);
    Settle();
    EXPECT_EQ(Out(t, 0x28, 0x00, 0x10), 0x34);
}

TEST_F(AvrTargetTest, EepromByteAndPageWrites) {
    TAvrTarget t(Mega2560Like());
    Enter(t);
    Frame(t, 0xC0, 0x0F, 0xFF, 0x5A);
    Settle();
    EXPECT_EQ(Out(t, 0xA0, 0x0F, 0xFF), 0x5A);
    Frame(t, 0xC1, 0x00, 0x01, 0xA1);
    Frame(t, 0xC1, 0x00, 0x02, 0xA2);
    Frame(t, 0xC2, 0x00, 0x10, 0x00);
    Settle();
    EXPECT_EQ(t.Eeprom()[0x10], 0xFF) << "bytes not loaded stay";
    EXPECT_EQ(t.Eeprom()[0x11], 0xA1);
    EXPECT_EQ(t.Eeprom()[0x12], 0xA2);
}

TEST_F(AvrTargetTest, FusesFollowTheirPatternsAndLayouts) {
    TAvrTarget t(Mega2560Like());
    Enter(t);
    EXPECT_EQ(Out(t, 0x50, 0x00, 0x00), 0x62);
    EXPECT_EQ(Out(t, 0x58, 0x08, 0x00), 0x99);
    Frame(t, 0xAC, 0xA8, 0x00, 0xD9);
    Settle();
    EXPECT_EQ(Out(t, 0x58, 0x08, 0x00), 0xD9);
    EXPECT_EQ(Out(t, 0x50, 0x00, 0x00), 0x62) << "other fuses untouched";
    Frame(t, 0xAC, 0xA4, 0x00, 0x00);
    Settle();
    EXPECT_EQ(Out(t, 0x50, 0x08, 0x00), 0xF8) << "the extended fuse keeps its three bits";
    Frame(t, 0xAC, 0xE0, 0x00, 0x3C);
    Settle();
    EXPECT_EQ(Out(t, 0x58, 0x00, 0x00), 0xFC) << "the two top lock bits do not exist and read 1";

    TAvrTarget old(OldPart());
    Enter(old);
    Frame(old, 0xAC, 0xA5, 0x00, 0x00);  // 101 00101: only a fuse value fits
    Settle();
    EXPECT_EQ(old.LowFuse(), 0xE5) << "the instruction bits are no fuse bits";
    EXPECT_EQ(old.LockByte(), 0xFF);
    Frame(old, 0xAC, 0xF9, 0x00, 0x00);  // 11111 00 1: lock bits 1 and 2
    Settle();
    EXPECT_EQ(old.LockByte(), 0xF9);
    EXPECT_EQ(old.LowFuse(), 0xE5);
    EXPECT_EQ(Out(old, 0x50, 0x00, 0x00), 0xE5);
    EXPECT_EQ(Out(old, 0x58, 0x00, 0x00), 0xF9);

    // FSTRT, then lock bit 1 alone: the shared read shows lock bit 1 in bit 7,
    // lock bit 2 in bit 6 and FSTRT in bit 0; the places it leaves read 1.
    TAvrTarget shared(OldPart(true));
    Enter(shared);
    Frame(shared, 0xAC, 0xBE, 0x00, 0x00);
    Settle();
    EXPECT_EQ(Out(shared, 0x58, 0x00, 0x00), 0xFE);
    Frame(shared, 0xAC, 0xFD, 0x00, 0x00);
    Settle();
    EXPECT_EQ(Out(shared, 0x58, 0x00, 0x00), 0x7E);
}

TEST_F(AvrTargetTest, LockedTargetRefusesUntilErased) {
    TAvrTarget t(Mega2560Like());
    t.Flash()[0] = 0x12;
    t.Lock();
    Enter(t);
    EXPECT_EQ(Out(t, 0x20, 0x00, 0x00), 0x00);
    EXPECT_EQ(Out(t, 0x30, 0x00, 0x00), 0x1E) << "signature still readable";
    Frame(t, 0xC0, 0x00, 0x00, 0x42);
    Frame(t, 0xAC, 0xA0, 0x00, 0x00);
    Settle();
    EXPECT_EQ(t.Eeprom()[0], 0xFF);
    EXPECT_EQ(t.LowFuse(), 0x62);
    Frame(t, 0xAC, 0x80, 0x00, 0x00);
    Settle();
    EXPECT_EQ(t.LockByte(), 0xFF);
    EXPECT_EQ(Out(t, 0x20, 0x00, 0x00), 0xFF);
}

}  // namespace
}  // namespace telvari::sim
