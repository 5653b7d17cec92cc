#include "programmers/tpi/TpiRig.h"

namespace telvari::test {
namespace {

TEST_F(TpiRig, ConfigurationByteIsWrittenWithSevenZeroBytesAndReadBack) {
    Open("ATtiny10");
    tpi->WriteFuseLowOrExt(0xFE, false);
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{SessionCheck,
                                                {'}', 0x40, 0x3F, 0x08, 0xFE, 0, 0, 0, 0, 0, 0, 0},
                                                {'{', 0x40, 0x3F, 1}}));
    EXPECT_EQ(Target().Configuration(), 0xFE);

    EXPECT_EQ(tpi->ReadFuseLowOrExt(true), 0xFE);
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{SessionCheck, {'{', 0x40, 0x3F, 1}}));
    EXPECT_EQ(tpi->LastLowFuse, 0xFE);

    // Back to unprogrammed bits: the configuration byte is not stuck with what it held.
    tpi->WriteFuseLowOrExt(0xFF, true);
    EXPECT_EQ(tpi->ReadFuseLowOrExt(false), 0xFF);
}

TEST_F(TpiRig, LockBitsAreWrittenAsAWordAndRead) {
    Open("ATtiny10");
    EXPECT_EQ(tpi->ReadLockBits(), 0xFF);
    TakeWrites();
    tpi->WriteLockBits(0xFC);
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{SessionCheck, {'}', 0x00, 0x3F, 2, 0xFC, 0xFF}, {'{', 0x00, 0x3F, 1}}));
    EXPECT_EQ(tpi->ReadLockBits(), 0xFC);
    EXPECT_TRUE(Target().Locked());

    // The next entry finds the target locked.
    tpi->LeaveProgMode();
    EXPECT_EQ(Raised([&] { tpi->ConnectTarget(); }).Message, "Target Device is Locked. Use Erase to clear lockbits");
}

TEST_F(TpiRig, CalibrationByteReplacesTheText) {
    Open("ATtiny10");
    std::string hex = "old";
    tpi->ReadCalibrationBytes(4, hex);
    EXPECT_EQ(hex, "9A");
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{SessionCheck, {'{', 0x80, 0x3F, 1}}));
}

TEST_F(TpiRig, SectionEraseClearsTheConfigurationByte) {
    Open("ATtiny10");
    Target().Configuration() = 0xF8;
    tpi->EraseAt(0x3F40);
    EXPECT_EQ(TakeWrites(), (std::vector<Bytes>{SessionCheck, {'$', 0x40, 0x3F, 0x14}}));
    EXPECT_EQ(Target().Configuration(), 0xFF);
}

}  // namespace
}  // namespace telvari::test
