#include <gtest/gtest.h>

#include "ui/commands/CommandsWindowFixture.h"

namespace telvari {
namespace {

using test::WriteBytes;

class DamagedObjectFileTest : public test::CommandsWindowFixture {};

// A damaged text file is refused in red with the line that breaks it; the
// buffer, its name and the remembered file stay as they were.
TEST_F(DamagedObjectFileTest, LoadIsRefusedInRedAndTheBufferStays) {
    Select("ATmega328", "MORVEX ISP");
    const std::string good = dir.File("good.hex");
    WriteBytes(good, ":0100000055AA\r\n:00000001FF\r\n");
    prompter.FileAnswers.push_back({QString::fromStdString(good)});
    Trigger("LoadFlash");
    ASSERT_EQ(window->Project->Flash.GetValue(0), 0x55);

    const struct {
        const char* text;
        const char* status;
    } cases[] = {
        {":0100000012ED\r\n:0100010034CB\r\n:00000001FF\r\n", "Error: Damaged Intel HEX file: checksum error in line 2"},
        {":0100000012ED\r\n:1000100000", "Error: Damaged Intel HEX file: line 2 is not a valid record"},
    };
    for (const auto& c : cases) {
        const std::string damaged = dir.File("damaged.hex");
        WriteBytes(damaged, c.text);
        prompter.FileAnswers.push_back({QString::fromStdString(damaged)});
        Trigger("LoadFlash");
        EXPECT_EQ(LastStatusLine(), c.status);
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_EQ(window->Project->Flash.GetValue(0), 0x55);
        EXPECT_EQ(window->Project->Flash.GetValue(1), 0xFF);
        EXPECT_EQ(window->Project->Flash.GetStatus(0), ps_normal);
        EXPECT_EQ(window->FlashFileName, good);
        EXPECT_EQ(window->windowTitle(), "TELVARI - FLASH good.hex");
        EXPECT_FALSE(window->Busy());
    }
}

}  // namespace
}  // namespace telvari
