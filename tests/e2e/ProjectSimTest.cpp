#include <QByteArray>
#include <QLabel>
#include <filesystem>
#include <map>
#include <functional>

#include "app/AutoProgramOptions.h"
#include "core/Device.h"
#include "core/IniFile.h"
#include "core/UserEnvironment.h"
#include "e2e/WindowSimFixture.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"
#include "ui/commands/AvrToolchain.h"
#include "ui/dialogs/SerialNum.h"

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
    void StartWith(const std::string& argument) { Restart({argument}); }
    void Restart(const std::vector<std::string>& arguments) {
        window->Deinitialize();
        window.reset();
        window = std::make_unique<TMainWindow>(prompter, dir.Path());
        window->RunCommand([&] { window->Initialize(arguments); });
    }
    std::uint8_t Flash(std::uint32_t address) { return window->Image(TMemory::Flash).GetValue(address); }
    std::string Hint() const { return window->HintLabel()->text().toStdString(); }

    const std::string project = dir.File("board.prj");
    const std::string combined = dir.File("combined.hex");
    const std::string board = dir.File("board.hex");
};

// The AUTOPROGRAM section of a version 2 project with these steps checked.
std::string AutoProgramSection(std::initializer_list<int> items) {
    std::string text = "[AUTOPROGRAM]\r\n";
    for (int i = 0; i < AutoProgramItemCount; ++i)
        text += std::to_string(i) +
                (std::find(items.begin(), items.end(), i) != items.end() ? "=True\r\n" : "=False\r\n");
    return text + "[PROJECT]\r\nVersion=2\r\n";
}

// Cancel in the box that warns of another programmer kind leaves the open project
// as it was before the load began: its name and caption, its steps and its set-up.
// F5 runs its own steps, and closing saves it into its own file.
TEST_F(ProjectSim, AHardwareMismatchCancelledLeavesTheOpenProjectWhole) {
    const std::string updiProject = dir.File("p.prj");
    WriteBytes(updiProject, "[CONFIG]\r\nHARDWARE=MORVEX UPDI\r\nDEVICE=ATtiny1614\r\n" +
                                AutoProgramSection({apErase, apProgramFlash, apProgramFuses, apLockBits}));
    const std::string updiBefore = ReadBytes(updiProject);
    WriteProject("FLASHFILE=" + board + "\r\n" + AutoProgramSection({apErase, apProgramFlash, apVerifyFlash}));
    Choose("LoadWorkSpace", TKind::OpenFile, project);
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    // The operator looks at the steps: a change of the project.
    prompter.ExpectDialog([](QDialog&) { return int(QDialog::Rejected); });
    window->Action("AutoProgramOptions")->trigger();
    ASSERT_TRUE(window->ProjectModified);

    prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(updiProject));
    prompter.Expect(TKind::OkCancel, false);
    window->Action("LoadWorkSpace")->trigger();
    EXPECT_EQ(window->StatusText, "Hardware mismatch, user cancelled");
    EXPECT_EQ(window->ProjectFileName, project);
    EXPECT_TRUE(window->ProjectModified);
    EXPECT_TRUE(window->windowTitle().endsWith(" - Project: board.prj")) << window->windowTitle().toStdString();
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX ISP");

    std::fill(TargetFlash().begin(), TargetFlash().end(), 0x00);
    const int first = window->StatusList()->count();
    window->Action("AutoProgram")->trigger();
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    const QStringList lines = LinesFrom(first);
    EXPECT_EQ(lines.filter("Flash: Verify Complete").size(), 1) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.filter("Fuse").isEmpty()) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.filter("Lock").isEmpty()) << lines.join("\n").toStdString();
    EXPECT_EQ(TargetFlash()[15], 0x0F);

    prompter.ExpectAnswer(TAnswer::Yes);
    prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(project));
    window->close();
    EXPECT_EQ(prompter.Shown.back().Preset.toStdString(), project);
    EXPECT_EQ(ReadBytes(updiProject), updiBefore);
    EXPECT_EQ(Saved("HARDWARE"), "MORVEX ISP");
    const TIniFile saved = TIniFile::ReadFrom(project);
    for (const int item : {apVerifyFlash, apProgramFuses, apLockBits}) {
        const std::string* value = saved.Find("AUTOPROGRAM", std::to_string(item));
        EXPECT_EQ(value ? *value : "(none)", item == apVerifyFlash ? "True" : "False") << "step " << item;
    }
}

// The program started in another folder with a project that was moved together
// with its Flash file, named relative to the project; the folder it was started in
// holds another file of that name. Auto program reloads and writes the project's
// own file.
TEST_F(ProjectSim, AProjectStartedFromAnotherFolderProgramsItsOwnFlashFile) {
    const std::filesystem::path moved = dir.Path() / "A";
    const std::filesystem::path started = dir.Path() / "B";
    std::filesystem::create_directories(moved);
    std::filesystem::create_directories(started);
    WriteBytes((moved / "board.prj").string(),
               "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nFLASHFILE=fw.hex\r\n" +
                   AutoProgramSection({apReloadFiles, apErase, apProgramFlash, apVerifyFlash}));
    WriteBytes((moved / "fw.hex").string(), ReadBytes(board));
    // Sixteen bytes 0x55.
    WriteBytes((started / "fw.hex").string(), ":1000000055555555555555555555555555555555A0\r\n:00000001FF\r\n");
    const StartedIn startedIn(started);

    StartWith("../A/board.prj");
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(Flash(15), 0x0F);
    std::fill(TargetFlash().begin(), TargetFlash().end(), 0xFF);
    window->Action("AutoProgram")->trigger();
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    for (std::uint32_t address = 0; address < 16; ++address) EXPECT_EQ(TargetFlash()[address], address) << address;
}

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

// A project whose ELF or combined file names another device than the project's:
// the file changes the device in the middle of the load, and the project stays
// open under its name on every way of opening it. A change made afterwards is
// offered to be saved into that file when the window closes, and is saved there.
TEST_F(ProjectSim, AProjectWhoseFileChangesTheDeviceStaysOpenUnderItsName) {
    auto mega8 = std::make_shared<sim::TIspFirmware>(sim::TargetSpecFromDevice(*DeviceList().FindByName("ATmega8")));
    mega8->SetSelfPowered(true);
    bus.Device(0).Firmware = mega8;
    // Flash bytes 55 AA, and the ATmega8's signature 1E 93 07 stored last byte first.
    const std::string signatureHex = dir.File("mega8.hex");
    WriteBytes(signatureHex, ":0200000055AAFF\r\n:02000004008476\r\n:0300000007931E45\r\n:00000001FF\r\n");
    std::vector<std::string> files = {signatureHex};
    if (HaveAvrToolchain()) {
        const std::string elf =
            BuildAvrElf(dir, "mega8.elf", std::string("#include <avr/signature.h>\n") + AvrIdleMain, "atmega8");
        ASSERT_FALSE(elf.empty());
        files.push_back(elf);
    }
    const struct {
        const char* Name;
        std::function<void()> Open;
    } routes[] = {
        {"the File menu",
         [this] {
             // A window closed before starts again without a project.
             if (!window->Programmer) Restart({});
             prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
             prompter.Expect(TKind::YesNo, true);
             window->Action("LoadWorkSpace")->trigger();
         }},
        {"PROJECT= on the command line",
         [this] {
             prompter.Expect(TKind::YesNo, true);
             StartWith("PROJECT=" + project);
         }},
        {"the project's path on the command line",
         [this] {
             prompter.Expect(TKind::YesNo, true);
             StartWith(project);
         }},
    };
    for (const std::string& file : files) {
        for (const auto& route : routes) {
            SCOPED_TRACE(file + " through " + route.Name);
            WriteProject("ELFFILENAME=" + file + "\r\n");
            route.Open();
            ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
            ASSERT_EQ(window->Project->Device->Name, "ATmega8");
            EXPECT_NE(Flash(0), 0xFF);
            EXPECT_EQ(window->ProjectFileName, project);
            EXPECT_TRUE(window->windowTitle().endsWith(" - Project: board.prj")) << window->windowTitle().toStdString();

            // The operator changes the auto-program options and closes the window.
            prompter.ExpectDialog([](QDialog&) { return QDialog::Rejected; });
            window->Action("AutoProgramOptions")->trigger();
            prompter.ExpectAnswer(TAnswer::Yes);
            prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(project));
            const std::size_t shown = prompter.Shown.size();
            window->close();
            ASSERT_EQ(prompter.Shown.size(), shown + 2);
            EXPECT_EQ(prompter.Shown[shown].Text.toStdString(), "Do you want to save Project " + project + "?");
            EXPECT_EQ(prompter.Shown[shown + 1].Preset.toStdString(), project);
            EXPECT_EQ(Saved("DEVICE"), "ATmega8");
            EXPECT_EQ(Saved("ELFFILENAME"), file);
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

// Keys the project lacks give the device's factory fuses, each key on its own, and
// Program Fuses writes those: ATmega328 low 0x62, high 0xD9, extended 0xFF.
TEST_F(ProjectSim, MissingFuseKeysProgramTheFactoryFuses) {
    const struct {
        const char* Keys;
        std::uint8_t Low, High, Ext;
    } cases[] = {
        {"", 0x62, 0xD9, 0xFF},
        {"FUSES=11100010\r\n", 0xE2, 0xD9, 0xFF},
        {"FUSES=\r\nHIGHFUSES=\r\nEXTFUSES=11111101\r\n", 0x62, 0xD9, 0xFD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys);
        firmware->Target().LowFuse() = 0xE0;
        firmware->Target().HighFuse() = 0xC9;
        firmware->Target().ExtFuse() = 0xFC;
        WriteProject(c.Keys);
        Choose("LoadWorkSpace", TKind::OpenFile, project);
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        window->Action("ProgramFuses")->trigger();
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        EXPECT_EQ(firmware->Target().LowFuse(), c.Low);
        EXPECT_EQ(firmware->Target().HighFuse(), c.High);
        EXPECT_EQ(firmware->Target().ExtFuse(), c.Ext);
    }
}

// A UPDI project without fuse keys programs the ATtiny1614's factory fuses, not
// zeros: OSCCFG 0x02, SYSCFG0 0xF6, SYSCFG1 0x07 and the lock byte 0xC5.
TEST_F(ProjectSim, AUpdiProjectWithoutFuseKeysProgramsTheFactoryFuses) {
    const TDevice& device = *DeviceList().FindByName("ATtiny1614");
    auto updi = std::make_shared<sim::TUpdiFirmware>(sim::UpdiTargetSpecFromDevice(device));
    updi->SetSelfPowered(true);
    bus.Device(0).Firmware = updi;
    std::vector<std::uint8_t>& fuses = updi->Target().Fuses();
    fuses = {0x0B, 0x10, 0x01, 0x00, 0x00, 0xF7, 0x04, 0x10, 0x20, 0xFF, 0xC5};
    // SYSCFG0 alone is given: EEPROM kept through a chip erase.
    WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX UPDI\r\nDEVICE=ATtiny1614\r\nFUSE5=247\r\n");
    prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
    // The project's kind differs from the current one.
    prompter.Expect(TKind::OkCancel);
    window->Action("LoadWorkSpace")->trigger();
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;

    window->Action("ProgramFuses")->trigger();
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    for (const auto& [index, value] : {std::pair<std::size_t, std::uint8_t>{0, 0x00}, {1, 0x00}, {2, 0x02}, {4, 0x00},
                                       {5, 0xF7}, {6, 0x07}, {7, 0x00}, {8, 0x00}, {10, 0xC5}}) {
        EXPECT_EQ(fuses.at(index), value) << "FUSE" << index;
    }
}

// A device missing from the list ends the load red, with the kind's first device
// standing in and the project's files still loaded into it; a later failing file
// does not hide the device.
TEST_F(ProjectSim, AnUnknownDeviceEndsTheLoadRedWithItsName) {
    const struct {
        std::string Flash;
        std::string Status;
        std::uint8_t LastFlashByte;
    } cases[] = {
        {board, "Project device not found: ATmega328P", 0x0F},
        {dir.File("gone.hex"), "Project device not found: ATmega328P + Cannot Open Flash file", 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Flash);
        WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328P\r\nFLASHFILE=" + c.Flash + "\r\n");
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
        // The connection finds the simulated ATmega328 and offers it; the operator keeps the project's choice.
        prompter.ExpectSwap(false, false);
        window->Action("LoadWorkSpace")->trigger();
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_EQ(LastLine().toStdString(), c.Status);
        EXPECT_EQ(window->Project->Device, DeviceList().FirstForMode(ModeIsp));
        EXPECT_EQ(window->ProjectFileName, project);
        EXPECT_EQ(Flash(15), c.LastFlashByte);
        EXPECT_FALSE(window->Busy());
    }
}

// Serial numbers from 0x80000000 up, as a 32-bit signed store writes them.
TEST_F(ProjectSim, NegativeSerialNumbersLoadAsTheir32BitValues) {
    WriteProject("SERIALNUMBER=-2147483648\r\nSERIALLOC=-1\r\n");
    Choose("LoadWorkSpace", TKind::OpenFile, project);
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(window->SerialNum->Values().CurrentSerial, 0x80000000u);
    EXPECT_EQ(window->SerialNum->Values().SerialLocation, 0xFFFFFFFFu);
}

// A project sets every memory's file from its own keys. The User Row file of the
// project opened before it is neither reloaded by F5 nor saved into it: not when
// its key is empty, nor when its kind reads no such key and the operator goes back
// to the UPDI kind afterwards.
TEST_F(ProjectSim, NoMemoryFileOfTheProjectOpenedBeforeSurvives) {
    auto updi = std::make_shared<sim::TUpdiFirmware>(
        sim::UpdiTargetSpecFromDevice(*DeviceList().FindByName("ATtiny1614")));
    updi->SetSelfPowered(true);
    const std::string user = dir.File("user.hex");
    WriteBytes(user, ":0200000055AAFF\r\n:00000001FF\r\n");
    const std::string withUserRow = dir.File("a.prj");
    WriteBytes(withUserRow, "[CONFIG]\r\nHARDWARE=MORVEX UPDI\r\nDEVICE=ATtiny1614\r\nFLASHFILE=" + board +
                                "\r\nUSERFILE=" + user + "\r\n");
    const struct {
        const char* Name;
        std::string Keys;
        bool Isp;
    } cases[] = {
        {"UPDI without a User Row file", "HARDWARE=MORVEX UPDI\r\nDEVICE=ATtiny1614\r\nFLASHFILE=" + board, false},
        {"ISP, whose kind reads no User Row file",
         "HARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nFLASHFILE=" + board + "\r\nUSERFILE=" + user, true},
    };
    // The target of the project's kind is on the bus; another kind than the
    // current one is confirmed.
    const auto open = [this](const std::string& file, const std::string& kind) {
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
        if (window->Programmer->HardwareName != kind) prompter.Expect(TKind::OkCancel);
        window->Action("LoadWorkSpace")->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << file << ": " << window->StatusText;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::fill(updi->Target().UserRow().begin(), updi->Target().UserRow().end(), 0xFF);
        bus.Device(0).Firmware = updi;
        open(withUserRow, "MORVEX UPDI");
        ASSERT_EQ(window->Image(TMemory::UserRow).GetValue(1), 0xAA);

        WriteBytes(project, "[CONFIG]\r\n" + c.Keys + "\r\n");
        if (c.Isp) bus.Device(0).Firmware = firmware;
        open(project, c.Isp ? "MORVEX ISP" : "MORVEX UPDI");
        if (c.Isp) {
            // Back to the UPDI kind by the selector; it starts with its first device
            // and swaps to the one it finds.
            bus.Device(0).Firmware = updi;
            prompter.ExpectSwap(true, false);
            window->HardwareSelector()->setCurrentText("MORVEX UPDI");
            emit window->HardwareSelector()->activated(window->HardwareSelector()->currentIndex());
            ASSERT_EQ(window->Project->Device->Name, "ATtiny1614");
        }
        EXPECT_EQ(window->Image(TMemory::UserRow).FileName, "");
        EXPECT_EQ(window->UserRowFileName, "");

        for (int i = 0; i < AutoProgramItemCount; ++i)
            window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), i == apReloadFiles || i == apUserRow, 1);
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
        window->Action("AutoProgram")->trigger();
        EXPECT_EQ(window->LampName(), "redled1.jpg") << window->StatusText;
        EXPECT_EQ(updi->Target().UserRow()[1], 0xFF) << "the other project's User Row file reached the target";

        Choose("SaveWorkspace", TKind::SaveFile, project);
        EXPECT_EQ(Saved("USERFILE"), "");
    }
}

// A combined file of one product whose fuses and lock bits are all the file holds.
std::string CombinedFuses(const std::string& records) {
    return ":0100000055AA\r\n:02000004008278\r\n" + records + "\r\n:00000001FF\r\n";
}

// The combined file's fuses are shown in the editor; they are no global
// setting: a project saved afterwards holds its own fuse and lock keys, and
// reopens with them after another product's file, also in a later session.
TEST_F(ProjectSim, AProjectKeepsItsFusesWhateverCombinedFileCameBefore) {
    const std::string first = dir.File("first.hex");
    WriteBytes(first, CombinedFuses(":0300000062D9FFC3\r\n:02000004008377\r\n:01000000FC03"));
    Choose("LoadElf", TKind::OpenFile, first);
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    Choose("LoadFlash", TKind::OpenFile, board);
    auto& editor = *qobject_cast<TClassicFuseForm*>(window->FuseForm);
    SetFormLowFuseBits(editor, "11101111");
    Choose("SaveWorkspace", TKind::SaveFile, project);
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    const std::map<std::string, std::string> keys = {
        {"FUSES", "11101111"}, {"HIGHFUSES", "11011001"}, {"EXTFUSES", "11111111"}, {"LOCKBITS", "11111100"}};
    for (const auto& [key, value] : keys) EXPECT_EQ(Saved(key.c_str()), value) << key;

    const std::string other = dir.File("other product.hex");
    WriteBytes(other, CombinedFuses(":01000000FE01"));
    Choose("LoadElf", TKind::OpenFile, other);
    ASSERT_EQ(window->FuseForm->findChild<QLabel*>("Label17")->text(), "Low Fuse: 0xFE");
    Choose("LoadWorkSpace", TKind::OpenFile, project);
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    window->Action("ProgramFuses")->trigger();
    EXPECT_EQ(firmware->Target().LowFuse(), 0xEF);

    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        Restart({});
        Choose("LoadElf", TKind::OpenFile, other);
        Choose("LoadWorkSpace", TKind::OpenFile, project);
        Choose("SaveWorkspace", TKind::SaveFile, project);
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        for (const auto& [key, value] : keys) EXPECT_EQ(Saved(key.c_str()), value) << key;
    }
}

// Settings files written by earlier versions hold copies of project keys among
// the global settings: none of them reaches a project opened or saved now, and
// the next shutdown writes the settings without them.
TEST_F(ProjectSim, ProjectKeysLeftAmongTheGlobalSettingsAreDropped) {
    window->Deinitialize();
    window.reset();
    const std::string global = (dir.Path() / "Vorla" / "TELVARI" / "GLOBAL.ini").string();
    WriteBytes(global, "[ENVIRONMENT]\r\nLASTHARDWARE=MORVEX ISP\r\nLASTDEVICE=ATmega328\r\n[CONFIG]\r\n"
                       "FUSES=11111110\r\nHIGHFUSES=11111110\r\nEXTFUSES=11111110\r\nLOCKBITS=11111110\r\n"
                       "FLASHFILE=/gone/old.hex\r\n[calibration]\r\nLocated=5\r\nLocation=256\r\n");
    window = std::make_unique<TMainWindow>(prompter, dir.Path());
    window->RunCommand([&] { window->Initialize({}); });
    WriteProject("");
    Choose("LoadWorkSpace", TKind::OpenFile, project);
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(window->FuseForm->findChild<QLabel*>("Label17")->text(), "Low Fuse: 0x62");
    EXPECT_EQ(window->Settings->GetInt("Calibration", "Located", 0), 0);
    Choose("SaveWorkspace", TKind::SaveFile, project);
    EXPECT_EQ(Saved("FUSES"), "01100010");
    EXPECT_EQ(Saved("LOCKBITS"), "11111111");
    EXPECT_EQ(Saved("FLASHFILE"), "");
    window->close();
    const TIniFile settings = TIniFile::ReadFrom(global);
    for (const auto& section : settings.Sections()) {
        EXPECT_FALSE(SameTextAscii(section.Name, "CONFIG")) << section.Name;
        EXPECT_FALSE(SameTextAscii(section.Name, "Calibration")) << section.Name;
    }
}

// Each route that writes a key a project file holds, with the group it writes
// it to: 0, the project's, or 1, the global settings. Whatever route came
// before, Save Project Settings writes every key it saves into the file.
TEST_F(ProjectSim, EveryRouteWritesTheProjectKeysToTheirGroup) {
    const std::vector<std::string> config = {"HARDWARE",  "DEVICE",       "ELFFILENAME", "FLASHFILE",  "EEPROMFILE",
                                             "USERFILE",  "BOOTFILE",     "FUSES",       "EXTFUSES",   "HIGHFUSES",
                                             "LOCKBITS",  "SERIALNUMBER", "SERIALLOC",   "SERIALMODE", "SERIALSIZE",
                                             "PROGSPEED", "HARDWAREDIAG"};
    const std::vector<std::string> autoProgram = [] {
        std::vector<std::string> keys;
        for (int i = 0; i < AutoProgramItemCount; ++i) keys.push_back(std::to_string(i));
        return keys;
    }();
    struct TWrite {
        const char* Section;
        std::vector<std::string> Keys;
        int Group;
    };
    const std::string fuses = dir.File("fuses.hex");
    WriteBytes(fuses, CombinedFuses(":0300000062D9FFC3\r\n:02000004008377\r\n:01000000FC03"));
    const std::string full = dir.File("full.prj");
    {
        std::string text = "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n";
        for (std::size_t i = 2; i < config.size(); ++i) text += config[i] + "=\r\n";
        text += "[AUTOPROGRAM]\r\n";
        for (const std::string& key : autoProgram) text += key + "=False\r\n";
        WriteBytes(full, text + "[PROJECT]\r\nVersion=2\r\n[Calibration]\r\nLocated=1\r\nLocation=-1\r\n");
    }
    const struct {
        const char* Route;
        std::function<void()> Run;
        std::vector<TWrite> Writes;
    } routes[] = {
        {"project load", [&] { Choose("LoadWorkSpace", TKind::OpenFile, full); },
         {{"CONFIG", config, 0}, {"Calibration", {"Located", "Location"}, 0}, {"AUTOPROGRAM", autoProgram, 1},
          {"PROJECT", {"Version"}, 1}}},
        {"combined file load", [&] { Choose("LoadElf", TKind::OpenFile, fuses); },
         {{"CONFIG", {"FUSES", "HIGHFUSES", "EXTFUSES", "LOCKBITS"}, 0}}},
        {"Copy RC Calibration Byte",
         [&] {
             prompter.ExpectDialog([](QDialog&) { return QDialog::Accepted; });
             window->Action("calibrc")->trigger();
             // The byte placed would make the project save ask for a Flash file first.
             window->Image(TMemory::Flash).Clear();
         },
         {{"Calibration", {"Located", "Location"}, 0}}},
        {"Auto Program Options",
         [&] {
             prompter.ExpectDialog([](QDialog&) { return QDialog::Accepted; });
             window->Action("AutoProgramOptions")->trigger();
         },
         {{"AUTOPROGRAM", autoProgram, 1}, {"PROJECT", {"Version"}, 1}}},
        {"project save", [&] { Choose("SaveWorkspace", TKind::SaveFile, project); },
         {{"CONFIG", config, 0}}},
    };
    const auto group = [this](const std::string& section, const std::string& key) {
        for (const TSetting& entry : window->Settings->Entries())
            if (entry.Section == section && entry.Ident == key) return static_cast<int>(entry.Group);
        return -1;
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.Route);
        for (const auto& before : routes) {
            SCOPED_TRACE(std::string("after ") + before.Route);
            Restart({});
            before.Run();
            route.Run();
            ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
            for (const TWrite& write : route.Writes)
                for (const std::string& key : write.Keys) EXPECT_EQ(group(write.Section, key), write.Group)
                    << write.Section << "/" << key;

            std::filesystem::remove(project);
            Choose("SaveWorkspace", TKind::SaveFile, project);
            ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
            const TIniFile saved = TIniFile::ReadFrom(project);
            for (const std::string& key : config) EXPECT_NE(saved.Find("CONFIG", key), nullptr) << "CONFIG/" << key;
            EXPECT_NE(saved.Find("PROJECT", "Version"), nullptr);
            for (const char* section : {"AUTOPROGRAM", "Calibration"}) {
                bool held = false;
                for (const TSetting& entry : window->Settings->Entries()) held = held || entry.Section == section;
                if (held) EXPECT_NE(saved.Find(section, section == std::string("AUTOPROGRAM") ? "0" : "Located"),
                                    nullptr) << section;
            }
        }
    }
}

}  // namespace
}  // namespace telvari::test
