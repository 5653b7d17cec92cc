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
        // Two files joined, and a data record whose type digit became an end record's.
        {"S104000012E9\r\nS9030000FC\r\nS104000134C6\r\nS9030000FC\r\n",
         "Error: Damaged Motorola S-record file: line 3 holds data after the end record in line 2"},
        {"S104000012E9\r\nS90500101234A4\r\nS9030000FC\r\n",
         "Error: Damaged Motorola S-record file: line 2 is not a valid record"},
        // Saved as UTF-16 by an editor.
        {std::string("\xFF\xFE:\0" "0\0" "1\0" "0\0" "0\0" "0\0" "0\0" "0\0" "0\0" "1\0" "2\0" "E\0" "D\0\r\0\n\0", 30),
         "Error: Intel HEX file saved as UTF-16 text: save it as ASCII or UTF-8 text to load it"},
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

// Line breaks alone hold no data: the buffer is left erased, not filled with
// their bytes.
TEST_F(DamagedObjectFileTest, LineBreaksAloneLoadNothing) {
    Select("ATmega328", "MORVEX ISP");
    for (const char* text : {"\n", "\r\n\r\n\r\n"}) {
        window->Project->Flash.SetValue(0, 0x55);
        const std::string file = dir.File("blank.hex");
        WriteBytes(file, text);
        prompter.FileAnswers.push_back({QString::fromStdString(file)});
        Trigger("LoadFlash");
        EXPECT_EQ(LastStatusLine(), "Flash File Load: File loaded (Atmel Generic 16-Bit |*.gen) - 00:00");
        EXPECT_EQ(window->Project->Flash.GetUsedSize(), 0u);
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
