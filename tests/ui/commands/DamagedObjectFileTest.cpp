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
        std::string text;
        const char* status;
    } cases[] = {
        {":0100000012ED\r\n:0100010034CB\r\n:00000001FF\r\n", "Error: Damaged Intel HEX file: checksum error in line 2"},
        {":0100000012ED\r\n:1000100000", "Error: Damaged Intel HEX file: line 2 is not a valid record"},
        {"; f\xC3\xBCr \xC2\xB5""C\r\n:0100000012ED\r\n:00000001FF\r\n",
         "Error: Damaged Intel HEX file: line 1 is not a valid record"},
        {":0100000012ED\r\n:1000100000" + std::string(300, '\0'),
         "Error: Damaged Intel HEX file: line 2 is not a valid record"},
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

// Text that holds no whole record of a format is the binary image the operator
// meant, byte for byte.
TEST_F(DamagedObjectFileTest, TextWithoutARecordLoadsAsBinary) {
    Select("ATmega328", "MORVEX ISP");
    const std::string data = dir.File("data.bin");
    const std::string text = "12:30\r\nS1\r\n0012:FF\r\n";
    WriteBytes(data, text);
    prompter.FileAnswers.push_back({QString::fromStdString(data)});
    Trigger("LoadFlash");
    EXPECT_EQ(LastStatusLine(), "File Load: File loaded (as a Binary file) - 00:00");
    EXPECT_EQ(window->LampName(), "greenled1.jpg");
    for (std::size_t a = 0; a < text.size(); ++a)
        EXPECT_EQ(window->Project->Flash.GetValue(static_cast<std::uint32_t>(a)), static_cast<std::uint8_t>(text[a]));
    EXPECT_EQ(window->Project->Flash.GetValue(static_cast<std::uint32_t>(text.size())), 0xFF);
}

}  // namespace
}  // namespace telvari
