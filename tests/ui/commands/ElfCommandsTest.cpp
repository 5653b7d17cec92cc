#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <filesystem>

#include "app/CombinedHex.h"
#include "core/Settings.h"
#include "ui/commands/FileCommands.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "ui/commands/AvrToolchain.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/commands/ElfCommands.h"

namespace telvari {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Answers the device-change question from a queue.
class ElfPrompter : public test::CommandsScriptedPrompter {
public:
    std::deque<bool> YesNoAnswers;
    std::vector<QString> Questions;

    bool AskYesNo(TMessageIcon, const QString& text, const QString&, TDefaultButton) override {
        Questions.push_back(text);
        if (YesNoAnswers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return false;
        }
        const bool answer = YesNoAnswers.front();
        YesNoAnswers.pop_front();
        return answer;
    }
};

class ElfCommandsTest : public test::CommandsWindowFixture {
protected:
    ElfPrompter elfPrompter;
    std::string dataHome;

    void SetUp() override {
        dataHome = dir.File("data home");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome));
        test::CommandsWindowFixture::SetUp();
        // The window asks through the prompter that can answer questions.
        window.reset();
        window = std::make_unique<TMainWindow>(elfPrompter, dir.Path() / "config");
        window->Project = std::make_unique<TVorlaProject>();
        window->SkipConnect = true;
    }
    void TearDown() override {
        test::CommandsWindowFixture::TearDown();
        qunsetenv("XDG_DATA_HOME");
    }

    TElfCommands& Elf() { return *window->ElfCommands; }
    // The status line without the operation time the window appends.
    std::string Status() const {
        const std::string text = window->StatusLabel()->text().toStdString();
        return text.substr(0, text.rfind(" - "));
    }
    std::string Hint() const { return window->HintLabel()->text().toStdString().substr(6); }
    bool Load(const std::string& path) {
        elfPrompter.FileAnswers.push_back({QString::fromStdString(path)});
        return Elf().LoadELF1Execute();
    }
    TClassicFuseForm& Classic() { return *qobject_cast<TClassicFuseForm*>(window->FuseForm); }
    TUpdiFusesForm& UpdiForm() { return *qobject_cast<TUpdiFusesForm*>(window->UpdiFuseForm); }
    std::string Setting(const char* ident) { return window->Settings->GetString("CONFIG", ident, ""); }
    // Each load keeps its temporary files in a folder of its own and removes it.
    bool TempFilesLeft() const { return !std::filesystem::is_empty(TElfCommands::AppDataFolder()); }

    // Builds an ELF file with avr-gcc; empty when the toolchain is not installed.
    std::string BuildElf(const std::string& name) {
        if (!test::HaveAvrToolchain()) return {};
        return test::BuildAvrElf(dir, name,
                                 "__attribute__((section(\".eeprom\"))) unsigned char ee[3] = {0x11, 0x22, 0x33};\n"
                                 "__attribute__((section(\".fuse\"))) unsigned char fuse[3] = {0xE2, 0xD9, 0xFD};\n"
                                 "__attribute__((section(\".lock\"))) unsigned char lock = 0xFC;\n"
                                 "__attribute__((section(\".signature\"))) unsigned char sig[3] = {0x0F, 0x95, 0x1E};\n"
                                 + std::string(test::AvrIdleMain));
    }
};

TEST_F(ElfCommandsTest, ElfFileFillsMemoriesAndFuses) {
    Select("ATmega328", "MORVEX ISP");
    const std::string elf = BuildElf("my prog $(touch x) 'q'.elf");
    if (elf.empty()) GTEST_SKIP() << "avr-gcc is not installed";
    window->Project->Flash.FileName = "old.hex";
    window->FlashFileName = "old.hex";

    ASSERT_TRUE(Load(elf));
    EXPECT_EQ(elfPrompter.FileCalls[0].Filter, window->ElfOpenFilter);
    EXPECT_EQ(Status(), "ELF File Loaded");
    EXPECT_EQ(window->LampName(), "greenled1.jpg");
    EXPECT_EQ(window->ElfFileName, elf);
    // Flash starts with the vector table's jump.
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x0C);
    EXPECT_EQ(window->Project->Flash.GetValue(1), 0x94);
    EXPECT_EQ(window->Project->EEPROM.GetValue(0), 0x11);
    EXPECT_EQ(window->Project->EEPROM.GetValue(2), 0x33);
    // The Flash no longer holds the data of the file it was loaded from before.
    EXPECT_EQ(window->Project->Flash.FileName, "");
    EXPECT_EQ(window->FlashFileName, "");
    EXPECT_EQ(Setting("FUSES"), "11100010");
    EXPECT_EQ(Setting("HIGHFUSES"), "11011001");
    EXPECT_EQ(Setting("EXTFUSES"), "11111101");
    EXPECT_EQ(Setting("LOCKBITS"), "11111100");
    EXPECT_EQ(Classic().GetHighFuse(), "11011001");
    EXPECT_FALSE(std::filesystem::exists(dir.File("x")));
    EXPECT_FALSE(TempFilesLeft());
    EXPECT_TRUE(Enabled("ReloadElf"));
    EXPECT_FALSE(Enabled("ReloadFlash"));

    window->Project->EEPROM.SetValue(0, 0x99);
    Trigger("ReloadElf");
    EXPECT_EQ(window->Project->EEPROM.GetValue(0), 0x11);
    EXPECT_EQ(Status(), "ELF File Loaded");
}

TEST_F(ElfCommandsTest, FileNameThatLooksLikeAnOptionIsStillTheInput) {
    Select("ATmega328", "MORVEX ISP");
    const std::string built = BuildElf("fixture.elf");
    if (built.empty()) GTEST_SKIP() << "avr-gcc is not installed";
    std::filesystem::copy_file(built, dir.File("--version.elf"));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    window->ElfFileName = "--version.elf";
    const bool loaded = Elf().ReloadElfExecute();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(Status(), "ELF File Loaded");
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x0C);
}

TEST_F(ElfCommandsTest, BrokenElfChangesNothing) {
    Select("ATmega328", "MORVEX ISP");
    const std::string good = BuildElf("good.elf");
    if (good.empty()) GTEST_SKIP() << "avr-gcc is not installed";
    ASSERT_TRUE(Load(good));
    const std::string bytes = ReadBytes(good);
    const std::string truncated = dir.File("truncated.elf");
    WriteBytes(truncated, bytes.substr(0, bytes.size() / 3));
    window->Project->Flash.SetValue(0, 0x5A);
    const std::string fuses = Setting("FUSES");

    EXPECT_FALSE(Load(truncated));
    EXPECT_EQ(Status(), "Error: Unable to convert ELF file");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(window->ElfFileName, good);
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x5A);
    EXPECT_EQ(window->Project->Flash.GetStatus(0), ps_failed);
    EXPECT_EQ(Setting("FUSES"), fuses);
    EXPECT_FALSE(window->Busy());
}

TEST_F(ElfCommandsTest, UnreadableCombinedFileIsReportedWithItsPath) {
    Select("ATmega328", "MORVEX ISP");
    const std::string missing = dir.File("gone.hex");
    EXPECT_FALSE(Load(missing));
    EXPECT_EQ(Status(), "Error: Unable to open converted ELF file");
    EXPECT_EQ(Hint(), missing);
    EXPECT_EQ(window->ElfFileName, "");
}

// A data folder that takes no folder of the load's own refuses the load, naming
// the folder, before anything changes.
TEST_F(ElfCommandsTest, DataFolderThatTakesNoTemporaryFolderRefusesTheLoad) {
    Select("ATmega328", "MORVEX ISP");
    const std::string file = dir.File("combined.hex");
    WriteBytes(file, ":0100000055AA\r\n:02000004008278\r\n:03000000E2D9FD45\r\n:00000001FF\r\n");
    window->Project->Flash.SetValue(0, 0x77);
    const std::string fuses = Setting("FUSES");
    const std::string folder = TElfCommands::AppDataFolder();
    bool loaded = false;
    {
        const test::ReadOnlyFolder readOnly(folder);
        if (!readOnly.Effective()) GTEST_SKIP() << "this user writes into read-only folders";
        loaded = Load(file);
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(Status(), "Error: Cannot create a temporary folder in " + folder);
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x77);
    EXPECT_EQ(Setting("FUSES"), fuses);
    EXPECT_EQ(window->ElfFileName, "");
}

TEST_F(ElfCommandsTest, FuseCountMustFitTheProgrammerKind) {
    const std::string file = dir.File("three fuses.hex");
    WriteBytes(file, ":0100000055AA\r\n:02000004008278\r\n:03000000E2D9FD45\r\n:02000004008377\r\n:010000005CA3\r\n"
                     ":00000001FF\r\n");

    Select("ATtiny1614", "MORVEX UPDI");
    window->Project->Flash.SetValue(0, 0x77);
    const std::string lock = UpdiForm().FuseText(10);
    EXPECT_FALSE(Load(file));
    ASSERT_EQ(elfPrompter.Messages.size(), 1u);
    EXPECT_EQ(elfPrompter.Messages[0].toStdString(),
              "|ELF FILE LOAD\rNot enough Fuses in " + file + "\rShould be 9 on AVR UPDI Device");
    EXPECT_EQ(Status(), "Error: Wrong Number of fuses in ELF file");
    EXPECT_EQ(Hint(), file);
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x77);
    EXPECT_EQ(UpdiForm().FuseText(10), lock);
    EXPECT_EQ(window->ElfFileName, "");

    Select("ATmega328", "MORVEX ISP");
    EXPECT_TRUE(Load(file));
    EXPECT_EQ(Setting("FUSES"), "11100010");
    EXPECT_EQ(Setting("HIGHFUSES"), "11011001");
    EXPECT_EQ(Setting("EXTFUSES"), "11111101");
    // 5C stands for the unlocked C5.
    EXPECT_EQ(Setting("LOCKBITS"), "11000101");
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x55);
    EXPECT_EQ(window->ElfFileName, file);
}

// Earlier versions cut the fuse and lock sections at their last byte other than
// 0xFF, down to a marker alone. What they left out is 0xFF; the file's signature
// tells a UPDI device's fuses cut short from a classic device's one to three.
TEST_F(ElfCommandsTest, SectionsCutShortByEarlierVersionsReadTheirLeftOutBytesAsErased) {
    const std::string fuses = ":02000004008278\r\n";
    const std::string lock = ":02000004008377\r\n";
    const std::string tiny1614 = ":02000004008476\r\n:0300000022941E29\r\n";
    const std::string mega328 = ":02000004008476\r\n:030000000F951E3B\r\n";
    // FUSE0 to FUSE7 of an ATtiny1614, FUSE8 left out.
    const std::string updiCut = ":080000000000020000F60700F9\r\n";
    const char* const notEnough = "Not enough Fuses";
    const char* const tooMany = "Too many Fuses";
    const struct {
        const char* Name;
        const char* Device;
        const char* Kind;
        std::string Sections;
        const char* Refusal;
        std::function<void()> Check;
    } cases[] = {
        {"UPDI, FUSE8 left out", "ATtiny1614", "MORVEX UPDI", fuses + updiCut + lock + ":01000000C53A\r\n" + tiny1614,
         nullptr,
         [&] {
             EXPECT_EQ(UpdiForm().FuseText(5), "F6");
             EXPECT_EQ(UpdiForm().FuseText(7), "00");
             EXPECT_EQ(UpdiForm().FuseText(8), "FF");
             EXPECT_EQ(UpdiForm().FuseText(10), "C5");
         }},
        {"UPDI, every fuse and the lock left out", "ATtiny1614", "MORVEX UPDI", fuses + lock + tiny1614, nullptr,
         [&] {
             for (std::size_t i : {3, 4, 7, 8}) EXPECT_EQ(UpdiForm().FuseText(i), "FF") << "FUSE" << i;
             // 0xFF is no unlocked value: the file's device was locked.
             EXPECT_EQ(UpdiForm().FuseText(10), "FF");
             EXPECT_EQ(Programmer().UpdiFuses[UpdiLockFuse], 0xFF);
         }},
        {"UPDI, a classic device's three fuses", "ATtiny1614", "MORVEX UPDI", fuses + ":03000000E2D9FD45\r\n" + mega328,
         notEnough, [] {}},
        {"ISP, a UPDI device's fuses cut short", "ATmega328", "MORVEX ISP", fuses + updiCut + tiny1614, tooMany, [] {}},
        {"ISP, a UPDI device's fuses cut to three", "ATmega328", "MORVEX ISP",
         fuses + ":03000000000002FB\r\n" + tiny1614, tooMany, [] {}},
        {"ISP, extended fuse and lock left out", "ATmega328", "MORVEX ISP",
         fuses + ":02000000E2D943\r\n" + lock + mega328, nullptr,
         [&] {
             EXPECT_EQ(Setting("FUSES"), "11100010");
             EXPECT_EQ(Setting("HIGHFUSES"), "11011001");
             EXPECT_EQ(Setting("EXTFUSES"), "11111111");
             EXPECT_EQ(Classic().GetExtFuse(), "11111111");
             EXPECT_EQ(Setting("LOCKBITS"), "11111111");
             EXPECT_EQ(Classic().GetLockByte(), 0xFF);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Select(c.Device, c.Kind);
        // Bytes other than the file's, as the operator may have left them.
        if (std::string(c.Kind) == "MORVEX UPDI") {
            for (std::size_t i : {3, 4, 7, 8}) UpdiForm().SetFuseText(i, "04");
            UpdiForm().SetFuseText(10, "3A");
            UpdiForm().RefreshControls();
        } else {
            SetFormExtFuseBits(Classic(), "11111101");
            SetFormLockBits(Classic(), "11111100", "");
        }
        const std::string file = dir.File("earlier.hex");
        WriteBytes(file, c.Sections + ":00000001FF\r\n");
        elfPrompter.Messages.clear();
        // The file's device is offered first; kept, the file's fuses do not fit.
        if (c.Refusal) elfPrompter.YesNoAnswers = {false};
        const bool loaded = Load(file);
        if (c.Refusal) {
            EXPECT_FALSE(loaded);
            ASSERT_EQ(elfPrompter.Messages.size(), 1u);
            EXPECT_NE(elfPrompter.Messages[0].toStdString().find(c.Refusal), std::string::npos)
                << elfPrompter.Messages[0].toStdString();
            EXPECT_EQ(Status(), "Error: Wrong Number of fuses in ELF file");
            continue;
        }
        EXPECT_TRUE(loaded) << Status();
        EXPECT_TRUE(elfPrompter.Messages.empty());
        c.Check();
    }
}

// Every way to an ELF or combined file (the load command, its reload, a
// project's ELFFILENAME, the reload step of auto program and plug-and-program)
// refuses a file that is damaged, foreign or far too large before anything of it
// is taken: red, the file's own message with its path as the hint, and the
// memories, the fuse editor, the settings and the remembered file as they were.
TEST_F(ElfCommandsTest, EveryRouteRefusesABadFileAndChangesNothing) {
    Select("ATmega328", "MORVEX ISP");
    SetFormLowFuseBits(Classic(), "01100010");
    const std::string good = dir.File("good.hex");
    ASSERT_TRUE((elfPrompter.FileAnswers.push_back({QString::fromStdString(good)}), Elf().SaveAllExecute()));
    const std::string text = ReadBytes(good);
    ASSERT_NE(text.find("\r\n:02000004008278\r\n:0300000062D9FFC3\r\n:02000004008377\r\n:01000000FF00\r\n"),
              std::string::npos)
        << text;
    const auto lineOf = [&](const std::string& record) {
        return std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(text.find(record)), '\n') + 1);
    };
    const auto changed = [&](const std::string& name, const std::string& from, const std::string& to) {
        std::string bytes = text;
        bytes.replace(bytes.find(from), from.size(), to);
        WriteBytes(dir.File(name), bytes);
        return dir.File(name);
    };
    const auto sparse = [&](const std::string& name, std::uintmax_t size) {
        WriteBytes(dir.File(name), text);
        std::filesystem::resize_file(dir.File(name), size);
        return dir.File(name);
    };
    std::string utf16;
    for (const char c : text) utf16 += std::string{c, '\0'};
    WriteBytes(dir.File("utf16.hex"), utf16);
    const struct {
        const char* Name;
        std::string File;
        std::string Status;
    } files[] = {
        {"fuse record 62 made E2", changed("fuse.hex", ":0300000062D9FFC3", ":03000000E2D9FFC3"),
         "Error: Damaged Intel HEX file: checksum error in line " + lineOf(":0300000062D9FFC3")},
        {"lock record FF made FC", changed("lock.hex", ":01000000FF00", ":01000000FC00"),
         "Error: Damaged Intel HEX file: checksum error in line " + lineOf(":01000000FF00")},
        {"fuse record with no digits", changed("zz.hex", ":0300000062D9FFC3", ":03000000ZZD9FFC3"),
         "Error: Damaged Intel HEX file: line " + lineOf(":0300000062D9FFC3") + " is not a valid record"},
        {"UTF-16", dir.File("utf16.hex"),
         "Error: Intel HEX file saved as UTF-16 text: save it as ASCII or UTF-8 text to load it"},
        {"combined file too large", sparse("huge.hex", MaxCombinedHexSize + 1),
         "Error: Cannot open file \"" + dir.File("huge.hex") +
             "\". It is too large (67108865 bytes; at most 67108864)"},
        {"ELF file too large", sparse("huge.elf", MaxElfFileSize + 1),
         "Error: Cannot open file \"" + dir.File("huge.elf") +
             "\". It is too large (268435457 bytes; at most 268435456)"},
    };
    const struct {
        const char* Name;
        std::function<void(const std::string&)> Load;
        // A project selects its device again, which clears the memories, and takes
        // its own fuses.
        bool Project;
    } routes[] = {
        {"Load ELF or Combined Hex", [&](const std::string& file) { Load(file); }, false},
        {"Reload ELF",
         [&](const std::string& file) {
             window->ElfFileName = file;
             ASSERT_TRUE(Enabled("ReloadElf"));
             Trigger("ReloadElf");
         },
         false},
        {"reload step of a run",
         [&](const std::string& file) {
             window->ElfFileName = file;
             window->FileCommands->ReloadFiles({TMemoryKind::Flash, TMemoryKind::EEPROM});
         },
         false},
        {"project ELFFILENAME",
         [&](const std::string& file) {
             WriteBytes(dir.File("elf.prj"),
                        "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nELFFILENAME=" + file + "\r\n");
             elfPrompter.FileAnswers.push_back({QString::fromStdString(dir.File("elf.prj"))});
             Trigger("LoadWorkSpace");
         },
         true},
    };
    for (const auto& route : routes) {
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(route.Name) + ", " + f.Name);
            ASSERT_TRUE(Load(good));
            window->Project->Flash.SetValue(0, 0x5A);
            const std::string fuses = Setting("FUSES");
            ASSERT_EQ(Classic().GetLowFuse(), "01100010");
            route.Load(f.File);
            EXPECT_EQ(Status().substr(0, f.Status.size()), f.Status);
            EXPECT_EQ(window->LampName(), "redled1.jpg");
            EXPECT_FALSE(window->Busy());
            if (route.Project) continue;
            EXPECT_EQ(Hint(), f.File);
            EXPECT_EQ(window->Project->Flash.GetValue(0), 0x5A);
            EXPECT_EQ(window->Project->Flash.GetStatus(0), ps_normal);
            EXPECT_EQ(Classic().GetLowFuse(), "01100010");
            EXPECT_EQ(Setting("FUSES"), fuses);
            EXPECT_FALSE(TempFilesLeft());
            // The menu's load keeps the file the memories came from.
            if (std::string(route.Name) == "Load ELF or Combined Hex") {
                EXPECT_EQ(window->ElfFileName, good);
            }
        }
    }
}

// Text past an end record belongs to no section, whatever the record's spelling:
// the load takes what came before it, green, and the fuses stay as they were.
TEST_F(ElfCommandsTest, NothingPastTheEndRecordIsLoaded) {
    Select("ATmega328", "MORVEX ISP");
    SetFormLowFuseBits(Classic(), "01100010");
    const std::string fuses = Setting("FUSES");
    for (const char* tail : {":02000004008179\r\na line of text\r\n", ":02000004008278\r\n"}) {
        SCOPED_TRACE(tail);
        const std::string file = dir.File("lower case end.hex");
        WriteBytes(file, std::string(":0100000055AA\r\n:00000001ff\r\n") + tail);
        window->Project->EEPROM.SetValue(0, 0x99);
        EXPECT_TRUE(Load(file));
        EXPECT_EQ(Status(), "ELF File Loaded");
        EXPECT_EQ(window->Project->Flash.GetValue(0), 0x55);
        EXPECT_EQ(window->Project->EEPROM.GetValue(0), 0x99);
        EXPECT_EQ(Classic().GetLowFuse(), "01100010");
        EXPECT_EQ(Setting("FUSES"), fuses);
    }
}

// A UPDI device's fuse section holds FUSE0 to FUSE8; on the AVR EB avr-libc's
// FUSE_t goes on with a reserved byte and the 16-bit PDICFG (ioavr16eb32.h),
// 12 bytes. A section longer than the selected device's is refused as too many,
// one shorter than nine as not enough, and a UPDI device's on another kind as
// too many.
TEST_F(ElfCommandsTest, FuseSectionLengthsAreJudgedByTheDevice) {
    const auto fuseSection = [](std::size_t count) {
        // FUSE7 and FUSE8 are taken as they stand; the other bytes are left 0.
        std::vector<std::uint8_t> bytes(count, 0x00);
        if (count > 8) {
            bytes[7] = 0x12;
            bytes[8] = 0x34;
        }
        unsigned sum = static_cast<unsigned>(count);
        char text[16];
        std::snprintf(text, sizeof text, ":%02X000000", static_cast<unsigned>(count));
        std::string record = text;
        for (const std::uint8_t byte : bytes) {
            std::snprintf(text, sizeof text, "%02X", byte);
            record += text;
            sum += byte;
        }
        std::snprintf(text, sizeof text, "%02X", (0x100 - sum % 0x100) % 0x100);
        return ":02000004008278\r\n" + record + text + "\r\n";
    };
    const struct {
        const char* Device;
        const char* Kind;
        std::size_t Count;
        // None: the fuses are taken.
        const char* Refusal;
    } cases[] = {
        {"ATtiny1614", "MORVEX UPDI", 9, nullptr},
        {"ATtiny1614", "MORVEX UPDI", 12, "Too many Fuses in %\rShould be 9 on AVR UPDI Device"},
        {"AVR128DA28", "MORVEX UPDI", 10, "Too many Fuses in %\rShould be 9 on AVR UPDI Device"},
        {"AVR16EB32", "MORVEX UPDI", 12, nullptr},
        {"AVR16EB32", "MORVEX UPDI", 9, nullptr},
        {"AVR16EB32", "MORVEX UPDI", 13, "Too many Fuses in %\rShould be 12 on AVR UPDI Device"},
        {"AVR16EB32", "MORVEX UPDI", 3, "Not enough Fuses in %\rShould be 9 on AVR UPDI Device"},
        {"ATmega328", "MORVEX ISP", 12, "Too many Fuses in %\rThis ELF File is for AVR UPDI Device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Device) + ", " + std::to_string(c.Count) + " bytes");
        Select(c.Device, c.Kind);
        const bool updi = std::string(c.Kind) == "MORVEX UPDI";
        if (updi) {
            UpdiForm().SetFuseText(7, "00");
            UpdiForm().RefreshControls();
        }
        const std::string file = dir.File("fuses.hex");
        WriteBytes(file, fuseSection(c.Count) + ":00000001FF\r\n");
        elfPrompter.Messages.clear();
        const bool loaded = Load(file);
        if (!c.Refusal) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(Status(), "ELF File Loaded");
            EXPECT_EQ(UpdiForm().FuseText(7), "12");
            EXPECT_EQ(UpdiForm().FuseText(8), "34");
            continue;
        }
        EXPECT_FALSE(loaded);
        std::string message = std::string("|ELF FILE LOAD\r") + c.Refusal;
        message.replace(message.find('%'), 1, file);
        ASSERT_EQ(elfPrompter.Messages.size(), 1u);
        EXPECT_EQ(elfPrompter.Messages[0].toStdString(), message);
        EXPECT_EQ(Status(), "Error: Wrong Number of fuses in ELF file");
        if (updi) {
            EXPECT_EQ(UpdiForm().FuseText(7), "00");
        }
    }
}

TEST_F(ElfCommandsTest, UpdiFusesAndLockFromCombinedFile) {
    Select("ATtiny1614", "MORVEX UPDI");
    const std::string file = dir.File("updi.hex");
    WriteBytes(file, ":02000004008278\r\n:09000000000102F7FF00C6020036\r\n:02000004008377\r\n:010000005CA3\r\n"
                     ":00000001FF\r\n");
    EXPECT_TRUE(Load(file));
    EXPECT_EQ(UpdiForm().FuseText(2), "02");
    EXPECT_EQ(UpdiForm().FuseText(7), "02");
    EXPECT_EQ(UpdiForm().FuseText(10), "C5");
    EXPECT_EQ(Status(), "ELF File Loaded");
}

// An AVR Dx file holds the lock key, or as avr-libc's one-byte LOCKBITS the
// key's first byte: LOCKBITS_DEFAULT is the no-lock key 0x5CC5C55C
// (ioavr128da28.h). Files of earlier versions repeat the lock byte four times,
// or leave an all-0xFF lock as its marker alone.
TEST_F(ElfCommandsTest, DxLockKeysAndEarlierRepeatedLockBytesLoad) {
    Select("AVR128DA48", "MORVEX UPDI");
    const struct {
        const char* Section;
        const char* Lock;
    } cases[] = {
        {":040000005CC5C55CBA\r\n", "C5"}, {":04000000A33A3AA342\r\n", "3A"}, {":04000000C5C5C5C5E8\r\n", "C5"},
        {":040000005C5C5C5C8C\r\n", "C5"}, {":040000003A3A3A3A14\r\n", "3A"}, {"", "FF"},
        {":010000005CA3\r\n", "C5"},       {":01000000A35C\r\n", "A3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Section);
        const std::string file = dir.File("dx lock.hex");
        WriteBytes(file, std::string(":02000004008377\r\n") + c.Section + ":00000001FF\r\n");
        UpdiForm().SetFuseText(10, "00");
        EXPECT_TRUE(Load(file));
        EXPECT_EQ(UpdiForm().FuseText(10), c.Lock);
    }
}

TEST_F(ElfCommandsTest, SectionTooLargeMarksItsImageAndLoadGoesOnToARedEnd) {
    Select("ATmega328", "MORVEX ISP");
    const std::string file = dir.File("big eeprom.hex");
    // Address 0x0400 lies past the 1 KiB EEPROM.
    WriteBytes(file, ":0100000055AA\r\n:02000004008179\r\n:01040000AA51\r\n:00000001FF\r\n");
    EXPECT_FALSE(Load(file));
    EXPECT_EQ(Status(), "Error: ELF File Load Failed");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(Hint(), "EEPROM Load: Bad data or file larger than memory");
    EXPECT_EQ(window->Project->EEPROM.GetStatus(0), ps_failed);
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x55);
    // The file stays named, so that it can be reloaded once it is mended.
    EXPECT_EQ(window->ElfFileName, file);
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(TempFilesLeft());
}

// ELF files as avr-gcc links them, with a section the selected device cannot hold.
TEST_F(ElfCommandsTest, CompiledElfWithASectionTooLargeEndsRedNamingTheSection) {
    if (!test::HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    const std::string eeprom = test::BuildOversizedEepromElf(dir, "eeprom.elf");
    // 2 KiB of constants in program memory, for a device with 1 KiB of Flash.
    const std::string flash = test::BuildAvrElf(
        dir, "flash.elf",
        "__attribute__((section(\".progmem.data\"), used)) const unsigned char table[2048] = {1, [2047] = 2};\n" +
            std::string(test::AvrIdleMain));
    ASSERT_FALSE(eeprom.empty() || flash.empty());
    const struct {
        std::string Elf;
        const char* Device;
        const char* Hint;
    } cases[] = {
        {eeprom, "ATmega328", "EEPROM Load: Bad data or file larger than memory"},
        {flash, "ATtiny13", "Flash Load Bad data or file larger than memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Elf);
        Select(c.Device, "MORVEX ISP");
        EXPECT_FALSE(Load(c.Elf));
        EXPECT_EQ(Status(), "Error: ELF File Load Failed");
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_EQ(Hint(), c.Hint);
        EXPECT_FALSE(window->Busy());
        EXPECT_FALSE(TempFilesLeft());
    }
    // The memory that did fit keeps what the file gave it: the vector table's jump.
    Select("ATmega328", "MORVEX ISP");
    EXPECT_FALSE(Load(eeprom));
    EXPECT_EQ(window->Project->Flash.GetValue(1), 0x94);
    EXPECT_EQ(window->Project->EEPROM.GetStatus(0), ps_failed);
}

// A usual avr-gcc ELF has neither fuses nor a lock: only the lock takes its
// default, the fuses the operator set stay for the next Program Fuses.
TEST_F(ElfCommandsTest, UpdiFileWithoutFuseAndLockSectionsKeepsTheEditorsFuses) {
    if (!test::HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    const std::string elf = test::BuildAvrElf(dir, "plain.elf", test::AvrIdleMain);
    ASSERT_FALSE(elf.empty());
    Select("ATtiny1614", "MORVEX UPDI");
    UpdiForm().SetFuseText(1, "64");
    UpdiForm().SetFuseText(2, "01");
    UpdiForm().SetFuseText(10, "00");
    UpdiForm().RefreshControls();
    std::vector<std::string> before;
    for (std::size_t i = 0; i < 10; ++i) before.push_back(UpdiForm().FuseText(i));
    // The defaults would give BODCFG 00.
    ASSERT_EQ(before[1], "64");

    EXPECT_TRUE(Load(elf));
    EXPECT_EQ(Status(), "ELF File Loaded");
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(UpdiForm().FuseText(i), before[i]) << "FUSE" << i;
    EXPECT_EQ(UpdiForm().FuseText(10), "C5");
    EXPECT_EQ(window->Project->Flash.GetValue(1), 0x94);
}

TEST_F(ElfCommandsTest, ForeignSignatureOffersTheMatchingDevice) {
    Select("ATmega328PB", "MORVEX ISP");
    const std::string file = dir.File("sig.hex");
    WriteBytes(file, ":0100000055AA\r\n:02000004008476\r\n:030000000F951E3B\r\n:00000001FF\r\n");
    elfPrompter.YesNoAnswers = {false, true};
    EXPECT_TRUE(Load(file));
    ASSERT_EQ(elfPrompter.Questions.size(), 1u);
    EXPECT_EQ(elfPrompter.Questions[0].toStdString(),
              "ELF FILE LOAD\rDevice ID in ELF file is ATmega328\rThis Does Not Match Selected Device ATmega328PB\r"
              "Do you want to change device?");
    EXPECT_EQ(window->Project->Device->Name, "ATmega328PB");
    EXPECT_EQ(window->CaptionInfo, "ELF File: " + TMainWindow::ShortenText(file, 72));

    EXPECT_TRUE(Load(file));
    EXPECT_EQ(window->Project->Device->Name, "ATmega328");
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX ISP");
    EXPECT_EQ(window->ElfFileName, file);
    // Given back as the fixture set it, for selections that do not connect.
    EXPECT_TRUE(window->SkipConnect);
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x55);
}

// A file for a device of another programmer kind is offered the change, as any
// file of another device is, whatever its fuses; Yes loads it with that kind.
TEST_F(ElfCommandsTest, AnotherKindsFileIsOfferedTheChangeAndLoadsWithThatKind) {
    const std::string fuses = ":02000004008278\r\n";
    const std::string signature = ":02000004008476\r\n";
    const struct {
        const char* Name;
        const char* Device;
        const char* Kind;
        std::string Sections;
        const char* NewDevice;
        const char* NewKind;
        std::function<void()> Check;
    } cases[] = {
        {"UPDI file on ISP", "ATmega328", "MORVEX ISP",
         fuses + ":090000000000020000F6070000F8\r\n:02000004008377\r\n:01000000C53A\r\n" + signature +
             ":0300000022941E29\r\n",
         "ATtiny1614", "MORVEX UPDI", [&] { EXPECT_EQ(UpdiForm().FuseText(5), "F6"); }},
        {"ISP file on UPDI", "ATtiny1614", "MORVEX UPDI",
         fuses + ":03000000E2D9FD45\r\n" + signature + ":030000000F951E3B\r\n", "ATmega328", "MORVEX ISP",
         [&] { EXPECT_EQ(Classic().GetLowFuse(), "11100010"); }},
        {"TPI file on ISP", "ATmega328", "MORVEX ISP",
         fuses + ":01000000FF00\r\n" + signature + ":0300000003901E4C\r\n", "ATtiny10", "MORVEX TPI", [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Select(c.Device, c.Kind);
        const std::string file = dir.File("other kind.hex");
        WriteBytes(file, ":0100000055AA\r\n" + c.Sections + ":00000001FF\r\n");
        elfPrompter.Messages.clear();
        elfPrompter.Questions.clear();
        elfPrompter.YesNoAnswers = {true};
        EXPECT_TRUE(Load(file)) << Status();
        EXPECT_EQ(elfPrompter.Questions.size(), 1u);
        EXPECT_TRUE(elfPrompter.Messages.empty());
        ASSERT_EQ(window->Programmer->HardwareName, c.NewKind);
        EXPECT_EQ(window->Project->Device->Name, c.NewDevice);
        EXPECT_EQ(window->Project->Flash.GetValue(0), 0x55);
        c.Check();
    }
}

// A file's device that no programmer kind programs, or that the list does not
// hold, cannot be changed to: Yes ends the load red and loads nothing.
TEST_F(ElfCommandsTest, ForeignSignatureOfNoKindsDeviceEndsTheLoadRed) {
    const struct {
        const char* Record;
        const char* Name;
    } cases[] = {{":0300000007911E47", "ATtiny28"}, {":0300000000001EDF", "Unknown"}};
    Select("ATmega328", "MORVEX ISP");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir.File("sig.hex");
        WriteBytes(file, std::string(":0100000055AA\r\n:02000004008476\r\n") + c.Record + "\r\n:00000001FF\r\n");
        elfPrompter.YesNoAnswers = {true};
        EXPECT_FALSE(Load(file));
        EXPECT_EQ(Status(), std::string("No programmer kind programs ") + c.Name);
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_EQ(window->Project->Device->Name, "ATmega328");
        EXPECT_EQ(window->Project->Flash.GetValue(0), 0xFF);
        EXPECT_TRUE(window->SkipConnect);
    }
}

TEST_F(ElfCommandsTest, SaveWritesEverySectionAndReadsBack) {
    Select("ATmega328", "MORVEX ISP");
    window->Project->Flash.SetValue(0, 0x0C);
    window->Project->EEPROM.SetValue(1, 0x42);
    SetFormLowFuseBits(Classic(), "11100010");
    const std::string low = Classic().GetLowFuse();
    const std::string path = dir.File("all memories");
    elfPrompter.FileAnswers.push_back({QString::fromStdString(path)});
    Trigger("SaveAll");
    ASSERT_EQ(elfPrompter.FileCalls.size(), 1u);
    EXPECT_EQ(elfPrompter.FileCalls[0].Title, "Saving Buffers and Fuses");
    EXPECT_EQ(elfPrompter.FileCalls[0].Filter, "Intel Hex (*hex)|*.hex");
    EXPECT_EQ(Status(), "All Memories, Fuses, Lockbits Saved as Hex File: File: (" + path + ".hex)");
    const std::string text = ReadBytes(path + ".hex");
    EXPECT_EQ(text.rfind(":010000000CF3\r\n:02000004008179\r\n:02000000FF42BD\r\n:02000004008278\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find(":02000004008476\r\n:030000000F951E3B\r\n:00000001FF\r\n"), std::string::npos) << text;

    window->Project->Flash.SetValue(0, 0xFF);
    window->Project->EEPROM.SetValue(1, 0xFF);
    EXPECT_TRUE(Load(path + ".hex"));
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x0C);
    EXPECT_EQ(window->Project->EEPROM.GetValue(1), 0x42);
    EXPECT_EQ(Setting("FUSES"), low);

    elfPrompter.FileAnswers.push_back({""});
    Trigger("SaveAll");
    EXPECT_EQ(Status(), "All Memories: Save Cancelled");
    EXPECT_FALSE(window->Busy());
}

TEST_F(ElfCommandsTest, UpdiSaveCarriesTheEditorFusesAndReadsBack) {
    struct Case {
        const char* device;
        const char* lockSection;
    };
    for (const Case& c : {Case{"ATtiny1614", ":02000004008377\r\n:01000000C53A\r\n"},
                          Case{"AVR128DA32", ":02000004008377\r\n:040000005CC5C55CBA\r\n"}}) {
        Select(c.device, "MORVEX UPDI");
        UpdiForm().SetFuseText(1, "64");
        UpdiForm().RefreshControls();
        const std::string path = dir.File(std::string(c.device) + ".hex");
        elfPrompter.FileAnswers.push_back({QString::fromStdString(path)});
        ASSERT_TRUE(Elf().SaveAllExecute());
        EXPECT_NE(ReadBytes(path).find(c.lockSection), std::string::npos) << c.device << "\n" << ReadBytes(path);
        EXPECT_EQ(Programmer().UpdiFuses[1], 0x64) << c.device;

        UpdiForm().SetFuseText(1, "00");
        UpdiForm().RefreshControls();
        EXPECT_TRUE(Load(path)) << c.device;
        EXPECT_EQ(UpdiForm().FuseText(1), "64") << c.device;
        EXPECT_TRUE(elfPrompter.Messages.empty()) << c.device;
    }
}

}  // namespace
}  // namespace telvari
