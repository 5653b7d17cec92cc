/*
 * Drives the window's load, reload, save and status-log actions with file dialogs answered by a
 * script. Answers go into prompter.FileAnswers before the action runs, and prompter.FileCalls then
 * shows the title, filter and file name the dialog was offered. Outcomes are read from the status
 * line, the lamp, the remembered file names, the project buffers and files in a scratch folder.
 * The calls share one window, so names and file types left by an earlier step shape the next one.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include "core/FileLoader.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/commands/FileCommands.h"

namespace telvari {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class FileCommandsWindowTest : public test::CommandsWindowFixture {};

TEST_F(FileCommandsWindowTest, LoadFlashFromTheMenu) {
    Select("ATmega328", "MORVEX ISP");
    const std::string path = dir.File("prog.hex");
    // The middle record puts one byte, 0x55, at address 0; its checksum is AA because 01 + 55 = 56
    // and 100 - 56 = AA in hex. The buffer check below relies on that byte.
    WriteBytes(path, ":020000040000FA\r\n:0100000055AA\r\n:00000001FF\r\n");
    prompter.FileAnswers.push_back({QString::fromStdString(path)});
    Trigger("LoadFlash");
    ASSERT_EQ(prompter.FileCalls.size(), 1u);
    EXPECT_EQ(prompter.FileCalls[0].Title, "Loading Flash Buffer");
    EXPECT_EQ(prompter.FileCalls[0].Filter, window->FlashOpenFilter);
    EXPECT_EQ(LastStatusLine(), "Flash File Load: File loaded (Intel Hex-32 |*.hex) - 00:00");
    EXPECT_EQ(window->LampName(), "greenled1.jpg");
    EXPECT_EQ(window->windowTitle(), "TELVARI - FLASH prog.hex");
    EXPECT_EQ(window->FlashFileName, path);
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x55);
    // Reload depends on a remembered file name, which this load has just set.
    EXPECT_TRUE(Enabled("ReloadFlash"));

    // The dialog opens where the last one closed; the EEPROM has its own.
    prompter.FileAnswers.push_back({""});
    // An empty name acts as a cancelled dialog, so the path from the first load stays remembered.
    Trigger("LoadFlash");
    EXPECT_EQ(prompter.FileCalls[1].FileName, QString::fromStdString(path));
    prompter.FileAnswers.push_back({""});
    Trigger("LoadEEPROM");
    EXPECT_EQ(prompter.FileCalls[2].Filter, window->EEPROMOpenFilter);
    EXPECT_EQ(prompter.FileCalls[2].FileName, "");
    // A cancelled dialog must not leave the window busy, since busy disables the load and save
    // actions.
    EXPECT_FALSE(window->Busy());
}

TEST_F(FileCommandsWindowTest, SaveKeepsTheFileTypeAndAddsItsExtension) {
    Select("ATmega328", "MORVEX ISP");
    window->Project->Flash.SetValue(3, 0x12);
    prompter.FileAnswers.push_back({QString::fromStdString(dir.File("image.bin")), sfBinary});
    ASSERT_TRUE(window->FileCommands->SaveFlashExecute());
    // One byte was changed, yet the binary file holds the whole 32 KB flash: 32 * 1024 = 32768.
    EXPECT_EQ(ReadBytes(dir.File("image.bin")).size(), 32768u);
    EXPECT_EQ(window->FlashFileName, dir.File("image.bin"));

    // This answer gives neither a type nor an extension. The binary type of the previous save
    // carries over, so "again" is written as "again.bin", again at full size.
    prompter.FileAnswers.push_back({QString::fromStdString(dir.File("again"))});
    ASSERT_TRUE(window->FileCommands->SaveFlashExecute());
    EXPECT_EQ(prompter.FileCalls[1].Title, "Saving Flash Buffer");
    EXPECT_EQ(prompter.FileCalls[1].Filter, window->FlashSaveFilter);
    EXPECT_EQ(prompter.FileCalls[1].FilterIndex, sfBinary);
    EXPECT_EQ(prompter.FileCalls[1].FileName, QString::fromStdString(dir.File("image.bin")));
    EXPECT_EQ(ReadBytes(dir.File("again.bin")).size(), 32768u);
    EXPECT_EQ(LastStatusLine(), "Flash: File Saved (" + dir.File("again.bin") + ") - 00:00");
}

TEST_F(FileCommandsWindowTest, FailedSaveIsRedAndKeepsTheName) {
    Select("ATmega328", "MORVEX ISP");
    // Seeded so that a failed save can be seen to leave the earlier name in place.
    window->FlashFileName = "/kept.hex";
    // The parent folders don't exist, so the file can't be created.
    const std::string path = dir.File("no/such/folder/x.hex");
    prompter.FileAnswers.push_back({QString::fromStdString(path), sfIntelHex});
    EXPECT_FALSE(window->FileCommands->SaveFlashExecute());
    EXPECT_EQ(LastStatusLine(), "Flash: Save Failed (" + path + ")");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(window->FlashFileName, "/kept.hex");
    EXPECT_FALSE(window->Busy());
}

TEST_F(FileCommandsWindowTest, EnabledRulesFollowTheDeviceKindAndNames) {
    Select("ATmega328", "MORVEX ISP");
    EXPECT_TRUE(Enabled("LoadFlash"));
    EXPECT_TRUE(Enabled("LoadEEPROM"));
    // This device has flash and EEPROM but neither a user row nor a boot row, so those actions
    // stay disabled.
    EXPECT_FALSE(Enabled("LoadUser"));
    EXPECT_FALSE(Enabled("LoadBootrow"));
    EXPECT_FALSE(Enabled("ReloadFlash"));
    EXPECT_FALSE(Enabled("ReloadEEPROM"));
    EXPECT_FALSE(Enabled("userrowsave"));
    EXPECT_TRUE(Enabled("StatusSave"));
    window->EEPROMFileName = "/e.hex";
    EXPECT_TRUE(Enabled("ReloadEEPROM"));
    // An ELF name overrides the EEPROM name: reload turns off although EEPROMFileName is still
    // set.
    window->ElfFileName = "/p.elf";
    EXPECT_FALSE(Enabled("ReloadEEPROM"));
    // A running operation blocks loading and saving of buffers, while the status log can still be
    // saved.
    window->StartOp("busy", "");
    EXPECT_FALSE(Enabled("LoadFlash"));
    EXPECT_FALSE(Enabled("SaveFlash"));
    EXPECT_TRUE(Enabled("StatusSave"));
    window->EndOp("", "");

    Select("ATtiny10", "MORVEX TPI");
    EXPECT_FALSE(Enabled("LoadEEPROM"));
    EXPECT_FALSE(Enabled("SaveEEPROM"));

    Select("ATmega4809", "MORVEX UPDI");
    EXPECT_TRUE(Enabled("LoadUser"));
    EXPECT_TRUE(Enabled("userrowsave"));
    EXPECT_FALSE(Enabled("reloaduser"));
    // The user row's name lives in the project, unlike the flash and EEPROM names, which the
    // window holds.
    window->Project->UserRow.FileName = "/u.hex";
    EXPECT_TRUE(Enabled("reloaduser"));
    EXPECT_FALSE(Enabled("LoadBootrow"));

    Select("AVR16EB32", "MORVEX UPDI");
    EXPECT_TRUE(Enabled("LoadBootrow"));
    EXPECT_TRUE(Enabled("BootrowSave"));
}

TEST_F(FileCommandsWindowTest, SaveStatusWritesTheListedLines) {
    window->SetStatusMessage("First line", 1, "");
    // The "!" divides message from detail and is written to the log as " - ".
    window->SetStatusMessage("Second!with detail", 1, "");
    prompter.FileAnswers.push_back({QString::fromStdString(dir.File("session"))});
    Trigger("StatusSave");
    EXPECT_EQ(prompter.FileCalls[0].FileName, "status.log");
    EXPECT_EQ(prompter.FileCalls[0].Filter, "Log file|*.log|Text file|*.txt|All Files|*.*");
    EXPECT_EQ(ReadBytes(dir.File("session.log")), "First line\r\nSecond - with detail\r\n");

    // Cancelled, the dialog writes nothing, also over the file named the last time.
    WriteBytes(dir.File("session.log"), "kept");
    // A null string cancels just as the empty one does in the load test.
    prompter.FileAnswers.push_back({QString()});
    Trigger("StatusSave");
    EXPECT_EQ(prompter.FileCalls[1].FileName, QString::fromStdString(dir.File("session.log")));
    EXPECT_EQ(ReadBytes(dir.File("session.log")), "kept");
}

}  // namespace
}  // namespace telvari
