#include <QByteArray>

#include "core/IniFile.h"
#include "e2e/WindowSimFixture.h"
#include "ui/commands/AvrToolchain.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

// Project files through the window's File menu on the simulated ATmega328.
class ProjectSim : public WindowSim {
protected:
    void SetUp() override {
        // The ELF loader's temporary files go to the test's folder, not the user's.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data home")));
        WindowSim::SetUp();
        // Flash only, as a combined hex file: four bytes A1 to A4.
        WriteBytes(combined, ":04000000A1A2A3A472\r\n:00000001FF\r\n");
        // Sixteen bytes 0x00 to 0x0F.
        WriteBytes(board, ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
    }
    void TearDown() override {
        WindowSim::TearDown();
        qunsetenv("XDG_DATA_HOME");
    }

    void WriteProject(const std::string& keys) {
        WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n" + keys);
    }
    void Choose(const char* action, TKind kind, const std::string& file) {
        prompter.ExpectFile(kind, QString::fromStdString(file));
        window->Action(action)->trigger();
    }
    std::string Saved(const char* key) const {
        const TIniFile ini = TIniFile::ReadFrom(project);
        const std::string* value = ini.Find("CONFIG", key);
        return value ? *value : "(none)";
    }
    // A new start of the program with the argument on its command line.
    void StartWith(const std::string& argument) {
        window->Deinitialize();
        window.reset();
        window = std::make_unique<TMainWindow>(prompter, dir.Path());
        window->RunCommand([&] { window->Initialize({QString::fromStdString(argument)}); });
    }
    std::uint8_t Flash(std::uint32_t address) { return window->Image(TMemory::Flash).GetValue(address); }
    std::string Hint() const { return window->HintLabel()->text().toStdString(); }

    const std::string project = dir.File("board.prj");
    const std::string combined = dir.File("combined.hex");
    const std::string board = dir.File("board.hex");
};

// A project opened with a combined file, then given a Flash file, reopens with the Flash file.
TEST_F(ProjectSim, AFlashFileLoadedAfterTheCombinedFileIsWhatTheProjectReopens) {
    WriteProject("ELFFILENAME=" + combined + "\r\n");
    Choose("LoadWorkSpace", TKind::OpenFile, project);
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    ASSERT_EQ(Flash(0), 0xA1);

    Choose("LoadFlash", TKind::OpenFile, board);
    Choose("SaveWorkspace", TKind::SaveFile, project);
    EXPECT_TRUE(LastLine().startsWith("Workspace Saved successfully")) << LastLine().toStdString();
    EXPECT_EQ(Saved("ELFFILENAME"), "");
    EXPECT_EQ(Saved("FLASHFILE"), board);
    EXPECT_EQ(Saved("EEPROMFILE"), "");
    EXPECT_EQ(Saved("USERFILE"), "");
    EXPECT_EQ(Saved("BOOTFILE"), "");

    Choose("LoadWorkSpace", TKind::OpenFile, project);
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_TRUE(window->ElfFileName.empty());
    EXPECT_EQ(window->FlashFileName, board);
    EXPECT_EQ(Flash(0), 0x00);
    EXPECT_EQ(Flash(15), 0x0F);
}

// A combined file loaded into a project that named a Flash file replaces it in the saved project.
TEST_F(ProjectSim, ACombinedFileLoadedAfterTheFlashFileLeavesNoFlashFileInTheProject) {
    WriteProject("FLASHFILE=" + board + "\r\n");
    Choose("LoadWorkSpace", TKind::OpenFile, project);
    ASSERT_EQ(Flash(15), 0x0F);

    Choose("LoadElf", TKind::OpenFile, combined);
    Choose("SaveWorkspace", TKind::SaveFile, project);
    EXPECT_EQ(Saved("ELFFILENAME"), combined);
    EXPECT_EQ(Saved("FLASHFILE"), "");

    Choose("LoadWorkSpace", TKind::OpenFile, project);
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(window->ElfFileName, combined);
    EXPECT_EQ(Flash(0), 0xA1);
    EXPECT_EQ(Flash(15), 0xFF);
}

// A project started from the command line whose combined file fails ends red with
// the file's failure, in both forms of the argument.
TEST_F(ProjectSim, ACommandLineProjectWhoseCombinedFileFailsEndsRed) {
    if (!HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    const std::string elf = BuildOversizedEepromElf(dir, "big eeprom.elf");
    ASSERT_FALSE(elf.empty());
    const std::string hex = AvrElfToHex(elf, dir.File("big eeprom.hex"));
    ASSERT_FALSE(hex.empty());
    const struct {
        std::string Named;
        const char* Status;
        std::string Hint;
    } files[] = {
        {hex, "Error: ELF File Load Failed", "HINT: EEPROM Load: Bad data or file larger than memory"},
        {dir.File("gone.hex"), "Error: Unable to open converted ELF file", "HINT: " + dir.File("gone.hex")},
    };
    for (const auto& file : files) {
        WriteProject("ELFFILENAME=" + file.Named + "\r\n");
        for (const std::string& argument : {"PROJECT=" + project, project}) {
            SCOPED_TRACE(argument + " naming " + file.Named);
            StartWith(argument);
            EXPECT_EQ(LastLine().toStdString(), file.Status);
            EXPECT_EQ(window->LampName(), "redled1.jpg");
            EXPECT_EQ(Hint(), file.Hint);
            EXPECT_EQ(window->ProjectFileName, project);
            EXPECT_FALSE(window->Busy());
        }
    }
}

TEST_F(ProjectSim, AKindNamedInLowerCaseIsTheCurrentKind) {
    WriteBytes(project, "[CONFIG]\r\nHARDWARE=morvex isp\r\nDEVICE=ATmega328\r\nFLASHFILE=" + board + "\r\n");
    // No prompt is scripted: a hardware-mismatch question would fail the test.
    Choose("LoadWorkSpace", TKind::OpenFile, project);
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX ISP");
    EXPECT_EQ(window->HardwareSelector()->currentText(), "MORVEX ISP");
    EXPECT_EQ(Flash(15), 0x0F);

    Choose("SaveWorkspace", TKind::SaveFile, project);
    EXPECT_EQ(Saved("HARDWARE"), "MORVEX ISP");
}

}  // namespace
}  // namespace telvari::test
