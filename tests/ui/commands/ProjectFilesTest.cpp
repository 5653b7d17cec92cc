#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/CommandsFakeProgrammer.h"
#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/FileLoader.h"
#include "core/IniFile.h"
#include "core/TempDir.h"
#include "core/UserEnvironment.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/timing/Clock.h"
#include "ui/commands/AvrToolchain.h"
#include "ui/commands/CommandsScriptedPrompter.h"
#include "ui/commands/ElfCommands.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtTestApp.h"

namespace telvari::test {
namespace {

// The fake's connection succeeds unless a test gives it an error to raise.
class ProjectFakeProgrammer : public CommandsFakeProgrammer {
public:
    static inline std::string ConnectError;
    bool OpenProgrammer() override {
        Log.push_back("open");
        return true;
    }
    void ConnectTargetEx(bool, std::string&) override {
        Log.push_back("connect target");
        if (!ConnectError.empty()) throw ETargetNotFound(ConnectError, "");
    }
};

class ProjectPrompter : public CommandsScriptedPrompter {
public:
    std::vector<QString> Questions;
    bool OkAnswer = true;
    bool AskOkCancel(TMessageIcon, const QString& text, const QString&) override {
        Questions.push_back(text);
        return OkAnswer;
    }
    bool AskYesNo(TMessageIcon, const QString& text, const QString&, TDefaultButton) override {
        Questions.push_back(text);
        return true;
    }
    TAnswer AskYesNoCancel(TMessageIcon, const QString& text, const QString&) override {
        Questions.push_back(text);
        return TAnswer::Yes;
    }
};

class ProjectFilesTest : public ::testing::Test {
protected:
    // Operations end with their elapsed time, which holds the wait after the old
    // programmer is closed: on the real clock a busy machine makes it read 00:01.
    TVirtualClock clock;
    TempDir dir;
    ProjectPrompter prompter;
    std::unique_ptr<TMainWindow> window;

    void SetUp() override {
        SetClock(&clock);
        QtTestApp();
        ResetHardwareRegistry();
        ProjectFakeProgrammer::ConnectError.clear();
        ResetProgrammerGlobals();
        for (const auto& [name, mask] : {std::pair<const char*, std::uint16_t>{"MORVEX ISP", ModeIsp},
                                         {"MORVEX UPDI", ModeUpdi}, {"MORVEX TPI", ModeTpi}, {"MORVEX JTAG", ModeJtag}}) {
            RegisterHardware(name, static_cast<std::int16_t>(mask),
                             [] { return std::make_unique<ProjectFakeProgrammer>(); }, true);
        }
        window = std::make_unique<TMainWindow>(prompter, dir.Path() / "config");
        window->Project = std::make_unique<TVorlaProject>();
    }
    void TearDown() override {
        window.reset();
        ResetHardwareRegistry();
        SetClock(nullptr);
    }

    void Select(const char* device, const char* kind) {
        window->SkipConnect = true;
        window->ChangeDevice(device, kind);
        window->SkipConnect = false;
        window->EndOp("", "");
    }
    ProjectFakeProgrammer& Programmer() { return static_cast<ProjectFakeProgrammer&>(*window->Programmer); }
    TClassicFuseForm& ClassicForm() { return *qobject_cast<TClassicFuseForm*>(window->FuseForm); }
    std::string LastStatusLine() const {
        const int count = window->StatusList()->count();
        return count ? window->StatusList()->item(count - 1)->text().toStdString() : "";
    }
    std::string File(const char* name) const { return (dir.Path() / name).string(); }
    std::string HexFile(const char* name, const char* records) const {
        WriteBytes(dir.Path() / name, records);
        return File(name);
    }
    void SaveThroughMenu(const std::string& path) {
        prompter.FileAnswers.push_front({QString::fromStdString(path)});
        window->Action("SaveWorkspace")->trigger();
    }
    void LoadThroughMenu(const std::string& path) {
        prompter.FileAnswers.push_back({QString::fromStdString(path)});
        window->Action("LoadWorkSpace")->trigger();
    }
};

// Everything the project keeps comes back after the window was set up otherwise.
TEST_F(ProjectFilesTest, WholeClassicConfigurationRoundTrips) {
    Select("ATmega328", "MORVEX ISP");
    const std::string flash = HexFile("a.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    const std::string eeprom = HexFile("e.hex", ":0200000055AAFF\r\n:00000001FF\r\n");
    ASSERT_EQ(TFileLoader::LoadFromFile(flash, window->Project->Flash), 0);
    ASSERT_EQ(TFileLoader::LoadFromFile(eeprom, window->Project->EEPROM), 0);
    window->FlashFileName = flash;
    window->EEPROMFileName = eeprom;
    const TDeviceOptions* options = window->Project->Device->OptionsForMode(ModeIsp);
    ClassicForm().SetLowFuse(options->LowFuse->WriteLayout, "11100010");
    ClassicForm().SetHighFuse(options->HighFuse->WriteLayout, "11011000");
    const std::string low = ClassicForm().GetLowFuse(), high = ClassicForm().GetHighFuse();
    const std::uint8_t lock = ClassicForm().GetLockByte();
    window->SerialNum->SetValues({4000000000u, 0x1F00, 1, 2});
    const TSerialNumberValues serial = window->SerialNum->Values();
    ProgrammerGlobals().SckSlowdown = 7;
    window->SetViewOption(TViewOption::HardwareDiagnostics, true);
    window->Settings->SetValue("Calibration", "Located", 2, 0);
    window->Settings->SetValue("Calibration", "Location", 0x7FFE, 0);
    // As the auto-program options dialog keeps them.
    window->Settings->SetValue("AUTOPROGRAM", "3", true, 1);
    window->Settings->SetValue("PROJECT", "Version", 2, 1);

    SaveThroughMenu(File("setup"));
    EXPECT_EQ(LastStatusLine(), "Workspace Saved successfully - 00:00");
    EXPECT_EQ(window->ProjectFileName, File("setup.prj"));
    EXPECT_FALSE(window->ProjectModified);
    EXPECT_EQ(prompter.FileCalls.back().Title, "Saving Project");
    EXPECT_EQ(prompter.FileCalls.back().Filter, "Project File (*.prj)|*.prj");
    const std::string text = ReadBytes(File("setup.prj"));
    EXPECT_NE(text.find("[CONFIG]\r\nDEVICE=ATmega328\r\nHARDWARE=MORVEX ISP\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("FLASHFILE=" + flash + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("SERIALNUMBER=4000000000\r\n"), std::string::npos);
    EXPECT_NE(text.find("[AUTOPROGRAM]\r\n3=True\r\n"), std::string::npos);
    EXPECT_NE(text.find("[PROJECT]\r\nVersion=2\r\n"), std::string::npos);

    Select("ATmega4809", "MORVEX UPDI");
    window->SerialNum->SetValues({});
    ProgrammerGlobals().SckSlowdown = 0;
    window->SetViewOption(TViewOption::HardwareDiagnostics, false);
    window->Settings->SetValue("Calibration", "Location", -1, 0);

    LoadThroughMenu(File("setup.prj"));
    EXPECT_EQ(LastStatusLine(), "Workspace loaded successfully - 00:00");
    EXPECT_EQ(window->LampName(), "greenled1.jpg");
    ASSERT_EQ(prompter.Questions.size(), 1u);
    EXPECT_TRUE(prompter.Questions[0].startsWith("The hardware selected by project - MORVEX ISP\r\nis different from "
                                                 "current selection - MORVEX UPDI\r\n"));
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX ISP");
    EXPECT_EQ(window->Project->Device->Name, "ATmega328");
    EXPECT_EQ(window->ProjectFileName, File("setup.prj"));
    EXPECT_FALSE(window->ProjectModified);
    EXPECT_EQ(window->FlashFileName, flash);
    EXPECT_EQ(window->EEPROMFileName, eeprom);
    EXPECT_EQ(window->Project->Flash.GetValue(3), 0x04);
    EXPECT_EQ(window->Project->EEPROM.GetValue(1), 0xAA);
    EXPECT_EQ(ClassicForm().GetLowFuse(), low);
    EXPECT_EQ(ClassicForm().GetHighFuse(), high);
    EXPECT_EQ(ClassicForm().GetLockByte(), lock);
    const TSerialNumberValues back = window->SerialNum->Values();
    EXPECT_EQ(back.CurrentSerial, serial.CurrentSerial);
    EXPECT_EQ(back.SerialLocation, serial.SerialLocation);
    EXPECT_EQ(back.Mode, serial.Mode);
    EXPECT_EQ(back.Size, serial.Size);
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 7);
    EXPECT_TRUE(window->ViewOption(TViewOption::HardwareDiagnostics));
    EXPECT_EQ(window->Settings->GetInt("Calibration", "Location", -1), 0x7FFE);
    EXPECT_EQ(window->Settings->GetInt("Calibration", "Located", 0), 2);
    EXPECT_TRUE(window->Settings->GetBool("AUTOPROGRAM", "3", false));
    EXPECT_EQ(Programmer().Log, (std::vector<std::string>{"open", "connect target"}));
    EXPECT_FALSE(window->Busy());
}

TEST_F(ProjectFilesTest, UpdiFusesAndRowFilesRoundTrip) {
    Select("ATmega4809", "MORVEX UPDI");
    const std::string user = HexFile("u.hex", ":0200000055AAFF\r\n:00000001FF\r\n");
    ASSERT_EQ(TFileLoader::LoadFromFile(user, window->Project->UserRow), 0);
    TUpdiFuseValues fuses;
    for (std::size_t i = 0; i < UpdiFuseCount; ++i) fuses[i] = static_cast<std::uint8_t>(i * 3 + 1);
    // The editor keeps only the bits a fuse has; the project keeps what it shows,
    // the bytes it does not mirror into the programmer included.
    auto* form = qobject_cast<TUpdiFusesForm*>(window->UpdiFuseForm);
    form->LoadFromRecord(fuses);
    form->UpdiFusesToRecord(fuses);
    ASSERT_NE(fuses, window->Programmer->UpdiFuses);
    SaveThroughMenu(File("updi.prj"));
    ASSERT_EQ(LastStatusLine(), "Workspace Saved successfully - 00:00");
    EXPECT_NE(ReadBytes(File("updi.prj")).find("USERFILE=" + user + "\r\n"), std::string::npos);

    window->Programmer->UpdiFuses = {};
    window->UserRowFileName.clear();
    LoadThroughMenu(File("updi.prj"));
    EXPECT_EQ(LastStatusLine(), "Workspace loaded successfully - 00:00");
    EXPECT_TRUE(prompter.Questions.empty());
    EXPECT_EQ(window->Programmer->UpdiFuses, fuses);
    TUpdiFuseValues shown;
    qobject_cast<TUpdiFusesForm*>(window->UpdiFuseForm)->UpdiFusesToRecord(shown);
    EXPECT_EQ(shown, fuses);
    EXPECT_EQ(window->UserRowFileName, user);
    EXPECT_EQ(window->Project->UserRow.GetValue(1), 0xAA);
}

// A file as written on Windows: CRLF, names in any case, backslash paths, an
// unknown section, no PROJECT version and no fuse keys.
TEST_F(ProjectFilesTest, WindowsProjectFileIsReadAndWrittenBackUnchanged) {
    Select("ATmega4809", "MORVEX UPDI");
    const std::string windowsText =
        "[Config]\r\nHardware=MORVEX UPDI\r\nDevice=ATmega4809\r\nFlashFile=C:\\Work\\Blink\\blink.hex\r\n"
        "[Notes]\r\nAuthor=Q. Person\r\n[AutoProgram]\r\n0=True\r\n1=True\r\n10=True\r\n";
    WriteBytes(dir.Path() / "win.prj", windowsText);
    LoadThroughMenu(File("win.prj"));
    EXPECT_EQ(LastStatusLine(), "Cannot Open Flash file");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(window->ProjectFileName, File("win.prj"));
    EXPECT_EQ(window->Settings->GetString("CONFIG", "FLASHFILE", ""), "C:\\Work\\Blink\\blink.hex");
    EXPECT_EQ(window->Settings->GetInt("PROJECT", "Version", 0), 1);
    EXPECT_TRUE(window->Settings->GetBool("AUTOPROGRAM", "0", false));
    // Without fuse keys the fuses are the device's factory values, as the editor's Defaults button sets them.
    const TUpdiFuseValues factory{{0x00, 0x00, 0x02, 0x00, 0x00, 0xF6, 0x07, 0x00, 0x00, 0xFF, UpdiUnlocked}};
    EXPECT_EQ(window->Programmer->UpdiFuses, factory);

    SaveThroughMenu(File("win.prj"));
    const std::string text = ReadBytes(File("win.prj"));
    // The Flash file could not be loaded here; the project keeps its name.
    EXPECT_NE(text.find("[Config]\r\nHardware=MORVEX UPDI\r\nDevice=ATmega4809\r\n"
                        "FlashFile=C:\\Work\\Blink\\blink.hex\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[Notes]\r\nAuthor=Q. Person\r\n"), std::string::npos);
    EXPECT_NE(text.find("FUSE10=197\r\n"), std::string::npos);
    EXPECT_NE(text.find("Version=2\r\n"), std::string::npos);
    // The options are saved in the order that version 2 means.
    const TIniFile saved = TIniFile::Parse(text);
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"0", "True"}, {"1", "False"}, {"2", "True"},
                                     {"4", "True"}, {"10", "False"}, {"14", "False"}}) {
        ASSERT_TRUE(saved.Find("AUTOPROGRAM", key)) << key;
        EXPECT_EQ(*saved.Find("AUTOPROGRAM", key), value) << key;
    }
    std::size_t lineEnds = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lineEnds;
    EXPECT_EQ(lineEnds, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
}

TEST_F(ProjectFilesTest, FailuresAreCollectedAndTheLaterOneWins) {
    Select("ATmega328", "MORVEX ISP");
    WriteBytes(dir.Path() / "gone.prj", "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nEEPROMFILE=" +
                                          File("no.eep") + "\r\nFLASHFILE=" + File("no.hex") + "\r\n");
    LoadThroughMenu(File("gone.prj"));
    EXPECT_EQ(LastStatusLine(), "Cannot Open Flash file");

    ProjectFakeProgrammer::ConnectError = "Target not found";
    LoadThroughMenu(File("gone.prj"));
    EXPECT_EQ(LastStatusLine(), "Cannot Open Flash file + Target not found");
    EXPECT_EQ(window->ProjectFileName, File("gone.prj"));
    EXPECT_FALSE(window->SkipConnect);
    EXPECT_FALSE(window->Busy());
}

// A file the project names that could not be loaded (on a share not mounted, a
// binary file larger than its memory) keeps its name: a save of the project
// writes it as the project had it, and a reload tries it again.
TEST_F(ProjectFilesTest, AFileThatCouldNotBeLoadedKeepsItsNameInTheProject) {
    const std::string large = File("large.bin");
    WriteBytes(large, std::string(0x20000, '\x11'));
    const std::string gone = "/nonexistent share/work/";
    const struct {
        const char* Key;
        std::string File;
        const char* Status;
    } cases[] = {
        {"FLASHFILE", gone + "flash.hex", "Cannot Open Flash file"},
        {"FLASHFILE", large, "File Load - Warning: file larger than device"},
        {"EEPROMFILE", gone + "eeprom.hex", "Cannot open EEPROM file"},
        {"EEPROMFILE", large, "File Load - Warning: file larger than device"},
        {"USERFILE", gone + "user.hex", "Cannot Open User file"},
        {"USERFILE", large, "File Load - Warning: file larger than device"},
        {"BOOTFILE", gone + "boot.hex", "Cannot Open Bootrow file"},
        {"BOOTFILE", large, "File Load - Warning: file larger than device"},
        {"ELFFILENAME", gone + "all.hex", "Error: Unable to open converted ELF file"},
    };
    // The converter's output goes to the test's folder, not the user's.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(File("data home")));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.File);
        Select("AVR16EB28", "MORVEX UPDI");
        WriteBytes(dir.Path() / "m.prj", std::string("[CONFIG]\r\nHARDWARE=MORVEX UPDI\r\nDEVICE=AVR16EB28\r\n") +
                                             c.Key + "=" + c.File + "\r\n");
        LoadThroughMenu(File("m.prj"));
        EXPECT_EQ(LastStatusLine(), c.Status);
        SaveThroughMenu(File("m.prj"));
        ASSERT_EQ(LastStatusLine(), "Workspace Saved successfully - 00:00");
        const TIniFile project = TIniFile::ReadFrom(File("m.prj"));
        const std::string* saved = project.Find("CONFIG", c.Key);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(*saved, c.File);
    }
    qunsetenv("XDG_DATA_HOME");

    // The share is there again: Reload gets the file the project named.
    const std::string flash = File("flash.hex");
    WriteBytes(dir.Path() / "m.prj",
               "[CONFIG]\r\nHARDWARE=MORVEX UPDI\r\nDEVICE=AVR16EB28\r\nFLASHFILE=" + flash + "\r\n");
    LoadThroughMenu(File("m.prj"));
    ASSERT_EQ(LastStatusLine(), "Cannot Open Flash file");
    WriteBytes(flash, ":0400000001020304F2\r\n:00000001FF\r\n");
    window->Action("ReloadFlash")->trigger();
    EXPECT_EQ(window->Project->Flash.GetValue(3), 0x04);
    EXPECT_EQ(window->Project->Flash.GetStatus(3), ps_normal);
}

// Two bytes of one value at address 0, as Intel hex.
std::string TwoBytes(std::uint8_t value) {
    char text[64];
    std::snprintf(text, sizeof text, ":02000000%02X%02X%02X\r\n:00000001FF\r\n", value, value,
                  (0x100 - ((2 + 2 * value) & 0xFF)) & 0xFF);
    return text;
}

// A project moved together with its files names them relative to itself. Started
// from another folder holding files of the same names, every way of opening the
// project loads the project's own files, for every file key, and every reload
// reads them again. A save keeps each name as the project had it; a save into
// another folder names the same files from there.
TEST_F(ProjectFilesTest, RelativeFileNamesLieBesideTheProjectWhereverTheProgramStarted) {
    const std::filesystem::path moved = dir.Path() / "A" / "moved";
    const std::filesystem::path started = dir.Path() / "B" / "started";
    const struct {
        const char* Key;
        const char* Name;
        TMemory Memory;
        const char* Reload;
    } files[] = {
        {"FLASHFILE", "fw.hex", TMemory::Flash, "ReloadFlash"},
        {"EEPROMFILE", "data/ee.hex", TMemory::EEPROM, "ReloadEEPROM"},
        {"USERFILE", "./user.hex", TMemory::UserRow, "reloaduser"},
        {"BOOTFILE", "../moved/boot.hex", TMemory::BootRow, "ReloadBootrow"},
        {"ELFFILENAME", "all.hex", TMemory::Flash, "ReloadElf"},
    };
    for (const auto& file : files) {
        for (const auto& [folder, value] : {std::pair{moved, 0xAA}, std::pair{started, 0x55}}) {
            std::filesystem::create_directories((folder / file.Name).parent_path());
            WriteBytes(folder / file.Name, TwoBytes(static_cast<std::uint8_t>(value)));
        }
    }
    const std::string header = "[CONFIG]\r\nHARDWARE=MORVEX UPDI\r\nDEVICE=AVR16EB28\r\n";
    std::string memories = header;
    for (const auto& file : files)
        if (std::string(file.Key) != "ELFFILENAME") memories += std::string(file.Key) + "=" + file.Name + "\r\n";
    WriteBytes(moved / "memories.prj", memories);
    WriteBytes(moved / "elf.prj", header + "ELFFILENAME=all.hex\r\n");
    std::filesystem::create_directories(dir.Path() / "elsewhere");
    // The combined file's memories pass through the data folder.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(File("data home")));
    const StartedIn startedIn(started);

    const auto newWindow = [&] { window = std::make_unique<TMainWindow>(prompter, dir.Path() / "config"); };
    const struct {
        const char* Name;
        std::function<void(const std::string& project)> Open;
    } routes[] = {
        {"Load Project Settings", [&](const std::string& project) { LoadThroughMenu((moved / project).string()); }},
        {"command line, PROJECT=",
         [&](const std::string& project) {
             newWindow();
             window->Initialize({"PROJECT=../../A/moved/" + project});
         }},
        {"command line, .prj",
         [&](const std::string& project) {
             newWindow();
             window->Initialize({"../../A/moved/" + project});
         }},
    };
    const auto expectEvery = [&](bool elf, std::uint8_t value) {
        for (const auto& file : files)
            if ((std::string(file.Key) == "ELFFILENAME") == elf)
                EXPECT_EQ(window->Image(file.Memory).GetValue(1), value) << file.Key;
    };
    Select("AVR16EB28", "MORVEX UPDI");
    for (const bool elf : {false, true}) {
        const std::string project = elf ? "elf.prj" : "memories.prj";
        for (const auto& route : routes) {
            SCOPED_TRACE(project + " through " + route.Name);
            route.Open(project);
            EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
            expectEvery(elf, 0xAA);
            for (const auto& file : files) {
                if ((std::string(file.Key) == "ELFFILENAME") != elf) continue;
                WriteBytes(moved / file.Name, TwoBytes(0xAB));
                window->Action(file.Reload)->trigger();
                EXPECT_EQ(window->Image(file.Memory).GetValue(1), 0xAB) << file.Reload;
                WriteBytes(moved / file.Name, TwoBytes(0xAA));
            }
        }

        SaveThroughMenu((moved / project).string());
        ASSERT_EQ(LastStatusLine(), "Workspace Saved successfully - 00:00");
        const TIniFile saved = TIniFile::ReadFrom((moved / project).string());
        for (const auto& file : files) {
            const std::string* name = saved.Find("CONFIG", file.Key);
            ASSERT_NE(name, nullptr) << file.Key;
            EXPECT_EQ(*name, (std::string(file.Key) == "ELFFILENAME") == elf ? file.Name : "") << file.Key;
        }

        SaveThroughMenu(File("elsewhere/copy.prj"));
        ASSERT_EQ(LastStatusLine(), "Workspace Saved successfully - 00:00");
        for (const auto& file : files) window->Image(file.Memory).Clear();
        LoadThroughMenu(File("elsewhere/copy.prj"));
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        expectEvery(elf, 0xAA);
    }
    qunsetenv("XDG_DATA_HOME");
}

// Cancel leaves the open project as it was: its name, and the values it keeps
// in the store, not the other project's.
TEST_F(ProjectFilesTest, HardwareMismatchCancelledChangesNothing) {
    Select("ATmega328", "MORVEX ISP");
    window->ProjectFileName = File("open.prj");
    window->ProjectModified = true;
    window->Settings->SetValue("CONFIG", "FLASHFILE", "kept.hex", 0);
    WriteBytes(dir.Path() / "tpi.prj",
               "[CONFIG]\r\nHARDWARE=MORVEX TPI\r\nDEVICE=ATtiny10\r\nFLASHFILE=other.hex\r\n");
    prompter.OkAnswer = false;
    LoadThroughMenu(File("tpi.prj"));
    EXPECT_EQ(LastStatusLine(), "Hardware mismatch, user cancelled");
    EXPECT_EQ(prompter.Questions.size(), 1u) << "asked to save the project it does not leave";
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX ISP");
    EXPECT_EQ(window->ProjectFileName, File("open.prj"));
    EXPECT_TRUE(window->ProjectModified);
    EXPECT_EQ(window->Settings->GetString("CONFIG", "FLASHFILE", ""), "kept.hex");
    EXPECT_EQ(window->Settings->GetString("CONFIG", "DEVICE", ""), "");
    EXPECT_FALSE(window->SkipConnect);
    EXPECT_FALSE(window->KeepOldProgrammer);
}

// A file that is no project leaves the open project, the selection and the
// stored values as they were.
TEST_F(ProjectFilesTest, UnusableProjectFileChangesNothing) {
    const struct {
        const char* Name;
        std::string Text;
        std::string Message;
    } cases[] = {
        {"missing.prj", "", "Project file not found - "},
        {"binary.prj", std::string("[CONFIG]\r\nDEVICE=A\0B\r\n", 22), "Malformed project file "},
        {"hex.prj", ":0400000001020304F2\r\n", "Malformed project file "},
        {"nocfg.prj", "[Other]\r\nA=1\r\n", "Malformed project file "},
        {"fuses.prj", "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nFUSES=1234\r\n", "Malformed project file "},
        {"byte.prj", "[CONFIG]\r\nHARDWARE=MORVEX UPDI\r\nFUSE3=256\r\n", "Malformed project file "},
        {"flag.prj", "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nHARDWAREDIAG=yes\r\n", "Malformed project file "},
        {"large.prj", "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\n" + std::string(TIniFile::SizeLimit, '\n'),
         "Project file too large - "},
    };
    Select("ATmega328", "MORVEX ISP");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Text.empty()) WriteBytes(dir.Path() / c.Name, c.Text);
        window->ProjectFileName = File("open.prj");
        window->Settings->SetValue("CONFIG", "FLASHFILE", "kept.hex", 0);
        LoadThroughMenu(File(c.Name));
        EXPECT_EQ(LastStatusLine().rfind(c.Message + File(c.Name), 0), 0u) << LastStatusLine();
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_EQ(window->ProjectFileName, File("open.prj"));
        EXPECT_EQ(window->Settings->GetString("CONFIG", "FLASHFILE", ""), "kept.hex");
        EXPECT_EQ(window->Programmer->HardwareName, "MORVEX ISP");
        EXPECT_TRUE(Programmer().Log.empty());
        EXPECT_FALSE(window->Busy());
    }
}

TEST_F(ProjectFilesTest, FailedSaveSaysSoAndKeepsTheOldFile) {
    Select("ATmega328", "MORVEX ISP");
    SaveThroughMenu(File("keep.prj"));
    const std::string before = ReadBytes(File("keep.prj"));
    // A line break cannot stand in an INI value, so this save cannot be written.
    window->Settings->SetValue("Notes", "Text", "two\r\nlines", 0);
    SaveThroughMenu(File("keep.prj"));
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_NE(LastStatusLine().find(File("keep.prj")), std::string::npos) << LastStatusLine();
    EXPECT_EQ(window->HintLabel()->text().toStdString(), "HINT: Possibly Read Only Project File");
    EXPECT_EQ(ReadBytes(File("keep.prj")), before);
    EXPECT_FALSE(window->Busy());
}

TEST_F(ProjectFilesTest, CancelledDialogsDoNothing) {
    Select("ATmega328", "MORVEX ISP");
    const std::size_t lines = window->StatusList()->count();
    LoadThroughMenu("");
    SaveThroughMenu("");
    EXPECT_EQ(static_cast<std::size_t>(window->StatusList()->count()), lines);
    EXPECT_FALSE(std::filesystem::exists(File(".prj")));
}

// Data that no file holds yet is saved to a file first, so that the project can name it.
TEST_F(ProjectFilesTest, UnsavedFlashDataIsSavedBeforeTheProject) {
    Select("ATmega328", "MORVEX ISP");
    window->Project->Flash.SetValue(0x10, 0x42);
    prompter.FileAnswers.push_back({QString::fromStdString(File("data.hex"))});
    SaveThroughMenu(File("data.prj"));
    EXPECT_EQ(prompter.FileCalls.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(File("data.hex")));
    EXPECT_NE(ReadBytes(File("data.prj")).find("FLASHFILE=" + File("data.hex") + "\r\n"), std::string::npos);
    EXPECT_EQ(LastStatusLine(), "Workspace Saved successfully - 00:00");
}

TEST_F(ProjectFilesTest, ShutdownSavesTheModifiedProject) {
    Select("ATmega328", "MORVEX ISP");
    window->ProjectFileName = File("open.prj");
    window->ProjectModified = true;
    prompter.FileAnswers.push_back({QString::fromStdString(File("open.prj"))});
    window->close();
    ASSERT_EQ(prompter.Questions.size(), 1u);
    EXPECT_EQ(prompter.FileCalls.back().FileName.toStdString(), File("open.prj"));
    EXPECT_NE(ReadBytes(File("open.prj")).find("DEVICE=ATmega328\r\nHARDWARE=MORVEX ISP\r\n"), std::string::npos);
}

// The project is read from the disk once, however many things the load checks in it.
TEST_F(ProjectFilesTest, ProjectIsReadOnce) {
    Select("ATmega328", "MORVEX ISP");
    const std::string path = File("once.prj");
    WriteBytes(path, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n[PROJECT]\r\nVersion=2\r\n");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Each open is followed by its close, so that no two opens are merged into one event.
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    LoadThroughMenu(path);
    EXPECT_EQ(LastStatusLine(), "Workspace loaded successfully - 00:00");
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->mask & IN_OPEN) ++opens;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(opens, 1);
}

// A project is remembered by its name among the global settings, which cannot
// hold a line break: such a name is refused wherever it is given, and nothing of
// the project is opened or written.
TEST_F(ProjectFilesTest, ProjectNameWithALineBreakIsRefusedWhereverItIsGiven) {
    const std::string path = File("two\nlines.prj");
    const std::string text = "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n";
    const struct {
        const char* Name;
        std::function<void()> Give;
        bool FileThere;
    } routes[] = {
        {"Load Project Settings", [&] { LoadThroughMenu(path); }, true},
        {"Save Project Settings", [&] { SaveThroughMenu(path); }, false},
        {"Save Project Settings over the file", [&] { SaveThroughMenu(path); }, true},
        {"command line, PROJECT=", [&] { window->Initialize({"PROJECT=" + path}); }, true},
        {"command line, .prj", [&] { window->Initialize({path}); }, true},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.Name);
        std::filesystem::remove(path);
        if (route.FileThere) WriteBytes(path, text);
        window = std::make_unique<TMainWindow>(prompter, dir.Path() / "config");
        if (route.Name[0] != 'c') {
            window->Project = std::make_unique<TVorlaProject>();
            Select("ATmega328", "MORVEX ISP");
        }
        route.Give();
        EXPECT_EQ(LastStatusLine(), "Project file name holds a line break - " + path);
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_TRUE(window->ProjectFileName.empty());
        EXPECT_EQ(window->Settings->GetString("ENVIRONMENT", "LASTPROJECT", "none"), "none");
        EXPECT_EQ(std::filesystem::exists(path), route.FileThere);
        if (route.FileThere) {
            EXPECT_EQ(ReadBytes(path), text);
        }
        ASSERT_TRUE(window->Programmer);
        EXPECT_TRUE(Programmer().Log.empty()) << "nothing was opened or connected";
        EXPECT_FALSE(window->Busy());
    }
}

class ProjectCommandLineTest : public ProjectFilesTest {
protected:
    void SetUp() override {
        ProjectFilesTest::SetUp();
        window->Project.reset();
        WriteBytes(dir.Path() / "cl.prj", "[CONFIG]\r\nHARDWARE=MORVEX TPI\r\nDEVICE=ATtiny10\r\nPROGSPEED=4\r\n");
    }
};

TEST_F(ProjectCommandLineTest, BothFormsLoadTheProject) {
    for (const std::string& argument : {"PROJECT=" + File("cl.prj"), File("cl.prj")}) {
        SCOPED_TRACE(argument);
        window = std::make_unique<TMainWindow>(prompter, dir.Path() / "config");
        window->Initialize({argument});
        EXPECT_EQ(window->Programmer->HardwareName, "MORVEX TPI");
        EXPECT_EQ(window->Project->Device->Name, "ATtiny10");
        EXPECT_EQ(window->ProjectFileName, File("cl.prj"));
        EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 4);
        EXPECT_EQ(Programmer().Log, (std::vector<std::string>{"open", "connect target"}));
        EXPECT_FALSE(window->Busy());
        EXPECT_FALSE(window->SkipConnect);
        EXPECT_FALSE(window->KeepOldProgrammer);
    }
    EXPECT_TRUE(prompter.Questions.empty());
}

TEST_F(ProjectCommandLineTest, MalformedFileStartsWithTheLastSelectionAndNoProject) {
    WriteBytes(dir.Path() / "bad.prj", "not a project\r\n");
    window->Initialize({"PROJECT=" + File("bad.prj")});
    EXPECT_EQ(LastStatusLine().rfind("Malformed project file " + File("bad.prj"), 0), 0u) << LastStatusLine();
    ASSERT_TRUE(window->Programmer);
    EXPECT_TRUE(window->ProjectFileName.empty());
    EXPECT_TRUE(Programmer().Log.empty());
    EXPECT_FALSE(window->Busy());
}

}  // namespace
}  // namespace telvari::test

namespace telvari::test {
namespace {

// A project that names a combined hex file fills the memories from it, not from the memory file keys.
TEST_F(ProjectFilesTest, ElfFileNameLoadsTheCombinedFile) {
    Select("ATmega328", "MORVEX ISP");
    for (std::uint32_t a = 0; a < 4; ++a) window->Project->Flash.SetValue(a, static_cast<std::uint8_t>(0x10 + a));
    window->Project->EEPROM.SetValue(2, 0x5A);
    const std::string combined = File("all.hex");
    window->ElfCommands->SaveCombinedHex(combined);
    const std::string other = HexFile("other.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    WriteBytes(dir.Path() / "elf.prj", "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nELFFILENAME=" + combined +
                                         "\r\nFLASHFILE=" + other + "\r\n");

    Select("ATmega328", "MORVEX ISP");
    ASSERT_EQ(window->Project->Flash.GetValue(0), 0xFF);
    LoadThroughMenu(File("elf.prj"));

    EXPECT_EQ(window->ElfFileName, combined);
    for (std::uint32_t a = 0; a < 4; ++a) EXPECT_EQ(window->Project->Flash.GetValue(a), 0x10 + a) << a;
    EXPECT_EQ(window->Project->EEPROM.GetValue(2), 0x5A);
    EXPECT_TRUE(window->FlashFileName.empty());
    EXPECT_FALSE(window->Busy());
}

// The kind named in any case is the registered kind, with all that depends on it.
TEST_F(ProjectFilesTest, KindNamedInAnyCaseIsTheRegisteredKind) {
    const std::string user = HexFile("u.hex", ":0200000055AAFF\r\n:00000001FF\r\n");
    const struct {
        const char* Kind;
        const char* Registered;
        const char* Device;
    } cases[] = {{"morvex isp", "MORVEX ISP", "ATmega328"}, {"Morvex Updi", "MORVEX UPDI", "ATmega4809"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        Select(c.Device, c.Registered);
        prompter.Questions.clear();
        WriteBytes(dir.Path() / "case.prj", std::string("[CONFIG]\r\nHARDWARE=") + c.Kind + "\r\nDEVICE=" + c.Device +
                                                "\r\nUSERFILE=" + user + "\r\nFUSE1=100\r\n");
        LoadThroughMenu(File("case.prj"));
        EXPECT_EQ(LastStatusLine(), "Workspace loaded successfully - 00:00");
        EXPECT_TRUE(prompter.Questions.empty()) << prompter.Questions.front().toStdString();
        EXPECT_EQ(window->Programmer->HardwareName, c.Registered);
    }
    // The UPDI project kept its UPDI handling: its fuses and its User Row file.
    EXPECT_EQ(window->Programmer->UpdiFuses[1], 100);
    EXPECT_EQ(window->UserRowFileName, user);
    EXPECT_EQ(window->Project->UserRow.GetValue(1), 0xAA);
}

TEST_F(ProjectFilesTest, ProjectFileWithAByteOrderMarkLoads) {
    Select("ATmega328", "MORVEX ISP");
    WriteBytes(dir.Path() / "bom.prj", "\xEF\xBB\xBF[CONFIG]\r\nHARDWARE=MORVEX TPI\r\nDEVICE=ATtiny10\r\n");
    LoadThroughMenu(File("bom.prj"));
    EXPECT_EQ(LastStatusLine(), "Workspace loaded successfully - 00:00");
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX TPI");
    EXPECT_EQ(window->Project->Device->Name, "ATtiny10");
}

// A failed ELF or combined file is one of the load's collected failures.
TEST_F(ProjectFilesTest, FailedElfFileEndsTheLoadRed) {
    if (!HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    const std::string elf = BuildOversizedEepromElf(dir, "big eeprom.elf");
    ASSERT_FALSE(elf.empty());
    // The converter's output goes to the test's folder, not the user's.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(File("data home")));
    const struct {
        std::string File;
        const char* Status;
        std::string Hint;
    } cases[] = {
        {elf, "Error: ELF File Load Failed", "EEPROM Load: Bad data or file larger than memory"},
        {File("gone.hex"), "Error: Unable to open converted ELF file", File("gone.hex")},
    };
    Select("ATmega328", "MORVEX ISP");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        WriteBytes(dir.Path() / "elf.prj",
                   "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nELFFILENAME=" + c.File + "\r\n");
        LoadThroughMenu(File("elf.prj"));
        EXPECT_EQ(LastStatusLine(), c.Status);
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_EQ(window->HintLabel()->text().toStdString(), "HINT: " + c.Hint);
        EXPECT_EQ(window->ProjectFileName, File("elf.prj"));
        EXPECT_FALSE(window->Busy());
    }
    // A failing connection is added to it.
    ProjectFakeProgrammer::ConnectError = "Target not found";
    LoadThroughMenu(File("elf.prj"));
    EXPECT_EQ(LastStatusLine(), "Error: Unable to open converted ELF file + Target not found");
    qunsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace telvari::test
