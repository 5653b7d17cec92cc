/*
 * Programs a 128 KiB flash image through the JTAG driver and reads it back, with one marked byte
 * on either side of the 64 KiB boundary, at 5 and 70000 (0x11170).
 */
#include "programmers/JtagRig.h"

namespace telvari::test {
namespace {

using JtagOperationsTest = JtagRig;

TEST_F(JtagOperationsTest, Smoke) {
    Open("ATmega128");
    THexList image = Image(131072);
    image.SetValue(5, 0x12);
    image.SetValue(70000, 0x34);
    jtag->ProgramFlash(image);
    EXPECT_EQ(Target().Flash()[5], 0x12);
    EXPECT_EQ(Target().Flash()[70000], 0x34);
    THexList read = Image(131072);
    jtag->ReadFlash(read);
    EXPECT_EQ(read.GetValue(5), 0x12);
    EXPECT_EQ(read.GetValue(70000), 0x34);
    EXPECT_EQ(host.StatusLines.at(0), " Rev-A: PartNo-9702: Man.ID-01F");
}

}  // namespace
}  // namespace telvari::test
