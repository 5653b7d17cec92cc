#include <QByteArray>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/AutoProgramOptions.h"
#include "e2e/WindowSimFixture.h"
#include "ui/commands/AvrToolchain.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

const QString RefusedClose = "Can't exit while programming operation in progress\n\rClick Abort then exit";
const QString RefusedExit = "Can't exit while programming operation in progress";

// The operator closes the shown window, and then chooses File > Exit, while a
// long action runs: in the action's first event processing or, where it shows
// progress, half way through.
class CloseDuringActionSim : public WindowSim {
protected:
    void SetUp() override {
        // The ELF loader's temporary files go to the test's folder, not the user's.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data home")));
        WindowSim::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        WindowSim::TearDown();
        qunsetenv("XDG_DATA_HOME");
    }

    void CloseInside(bool midway) {
        QTimer::singleShot(0, window.get(), [this, midway] {
            // Idle, the window would close; the action has not kept it busy.
            if (!window->Busy()) return;
            if (midway && window->ProgressBar()->value() == 0) {
                CloseInside(midway);
                return;
            }
            prompter.ExpectNext(TKind::Message);
            prompter.ExpectNext(TKind::Message);
            const std::size_t shown = prompter.Shown.size();
            window->close();
            window->Action("FileExit")->trigger();
            ASSERT_EQ(prompter.Shown.size(), shown + 2);
            EXPECT_EQ(prompter.Shown[shown].Text, RefusedClose);
            EXPECT_EQ(prompter.Shown[shown + 1].Text, RefusedExit);
            closed_ = true;
        });
    }

    struct TCase {
        const char* Name;
        const char* Action;
        // The action reports progress; the close comes once it has.
        bool Midway;
        // The questions the action asks, and what it leaves when it went on undisturbed.
        std::function<void()> Script;
        std::function<void()> Check;
    };

    void Run(const TCase& c) {
        SCOPED_TRACE(c.Name);
        closed_ = false;
        c.Script();
        window->UpdateActions();
        ASSERT_TRUE(window->Action(c.Action)->isEnabled());
        CloseInside(c.Midway);
        window->Action(c.Action)->trigger();
        // A close that would have come only after the action meets no busy window.
        QCoreApplication::processEvents();
        EXPECT_TRUE(closed_) << "the window was not busy in the action's event processing";
        ASSERT_TRUE(window->isVisible());
        ASSERT_NE(window->Project, nullptr);
        ASSERT_NE(window->Programmer, nullptr);
        EXPECT_FALSE(window->Busy());
        EXPECT_TRUE(prompter.Done());
        c.Check();
    }

    THexList& Flash() { return window->Project->Flash; }
    void ExpectFlashHolds(const std::vector<std::uint8_t>& bytes) {
        for (std::uint32_t a = 0; a < Flash().GetSize(); ++a)
            ASSERT_EQ(Flash().GetValue(a), a < bytes.size() ? bytes[a] : 0xFF) << "at " << a;
    }

    bool closed_ = false;
};

TEST_F(CloseDuringActionSim, IsRefusedInsideEveryLongActionAndLeavesItsImagesWhole) {
    if (!HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    // A full Flash of a pattern: as raw bytes, and as Intel HEX made from them by
    // the AVR toolchain.
    std::vector<std::uint8_t> pattern(32768);
    for (std::size_t a = 0; a < pattern.size(); ++a) pattern[a] = static_cast<std::uint8_t>(a * 7 + a / 256);
    const std::string binary = dir.File("pattern.bin");
    WriteBytes(binary, std::string_view(reinterpret_cast<const char*>(pattern.data()), pattern.size()));
    const std::string hex = dir.File("pattern.hex");
    ASSERT_TRUE(RunAvrTool("avr-objcopy", {"-I", "binary", "-O", "ihex", QString::fromStdString(binary),
                                           QString::fromStdString(hex)}));
    const std::string eeprom = dir.File("pattern.eep");
    WriteBytes(eeprom, ":04000000A1A2A3A472\r\n:00000001FF\r\n");
    const std::string elf = BuildAvrElf(dir, "program.elf",
                                        "__attribute__((section(\".eeprom\"))) unsigned char ee[2] = {0x5A, 0xA5};\n" +
                                            std::string(AvrIdleMain));
    ASSERT_FALSE(elf.empty());
    const std::string elfHex = AvrElfToHex(elf, dir.File("program.hex"));
    const std::string saved = dir.File("saved.hex");
    const std::string project = dir.File("board.prj");
    WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nFLASHFILE=" + hex + "\r\n");

    const auto open = [this](const std::string& file) {
        return [this, file] { prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file)); };
    };
    const auto none = [] {};
    const auto flashIsPattern = [&] { ExpectFlashHolds(pattern); };
    const auto targetIsPattern = [&] {
        ASSERT_EQ(std::vector<std::uint8_t>(TargetFlash().begin(), TargetFlash().end()), pattern);
    };
    const TCase cases[] = {
        {"Load Flash, Intel HEX", "LoadFlash", false, open(hex), flashIsPattern},
        {"Load Flash, binary", "LoadFlash", false, open(binary), flashIsPattern},
        {"Load EEPROM", "LoadEEPROM", false, open(eeprom),
         [this] { EXPECT_EQ(window->Project->EEPROM.GetValue(3), 0xA4); }},
        {"Load ELF file", "LoadElf", false, open(elf),
         [&] {
             EXPECT_EQ(window->Project->EEPROM.GetValue(0), 0x5A);
             EXPECT_GT(Flash().GetUsedSize(), 0u);
             EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
         }},
        {"Load combined hex file", "LoadElf", false, open(elfHex),
         [this] { EXPECT_EQ(window->Project->EEPROM.GetValue(1), 0xA5); }},
        {"Reload Flash", "ReloadFlash", false,
         [&] {
             window->Action("ClearFlashBuffer")->trigger();
             window->ElfFileName.clear();
             window->FlashFileName = hex;
         },
         flashIsPattern},
        {"Save Flash", "SaveFlash", false,
         [&] { prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(saved)); },
         [&] { EXPECT_TRUE(std::filesystem::exists(saved)); }},
        {"Erase", "DeviceErase", false, none,
         [this] { EXPECT_EQ(std::count(TargetFlash().begin(), TargetFlash().end(), 0xFF), 32768); }},
        {"Program Flash", "ProgramFlash", true, none, targetIsPattern},
        {"Verify Flash", "VerifyFlash", true, none,
         [this] { EXPECT_TRUE(LastLine().startsWith("Flash: Verify Complete - ")) << LastLine().toStdString(); }},
        {"Read Flash", "ReadFlash", true, [this] { window->Action("ClearFlashBuffer")->trigger(); }, flashIsPattern},
        {"Read EEPROM", "ReadEEPROM", true, none,
         [this] { EXPECT_EQ(window->Project->EEPROM.GetValue(0), firmware->Target().Eeprom()[0]); }},
        {"Load Project Settings", "LoadWorkSpace", false, open(project), flashIsPattern},
        {"Save Project Settings", "SaveWorkspace", false,
         [&] { prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(project)); },
         [this] { EXPECT_TRUE(LastLine().startsWith("Workspace Saved successfully")) << LastLine().toStdString(); }},
        {"Auto Program", "AutoProgram", true,
         [this] {
             for (int i = 0; i < AutoProgramItemCount; ++i)
                 window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), false, 1);
             for (const int item : {apReloadFiles, apErase, apProgramFlash, apVerifyFlash})
                 window->Settings->SetValue("AUTOPROGRAM", std::to_string(item), true, 1);
             window->Settings->SetValue("PROJECT", "Version", 2, 1);
             std::fill(TargetFlash().begin(), TargetFlash().end(), 0);
         },
         [&] {
             EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
             targetIsPattern();
         }},
        {"Read Fuses", "ReadFuses", false, none,
         [this] { EXPECT_TRUE(LastLine().startsWith("Fuses: Read ")) << LastLine().toStdString(); }},
        {"Program Fuses", "ProgramFuses", false, none,
         [this] { EXPECT_TRUE(LastLine().startsWith("Fuses: Programmed/Verified- ")) << LastLine().toStdString(); }},
        {"Read Calibration Byte", "ReadCal", false, [this] { prompter.Expect(TKind::Message); },
         [this] { EXPECT_TRUE(prompter.Shown.back().Text.startsWith("Calibration Bytes are: ")); }},
        {"Copy RC Calibration Byte", "calibrc", false,
         [this] { prompter.ExpectDialog([](QDialog&) { return int(QDialog::Accepted); }); },
         [this] {
             EXPECT_TRUE(LastLine().startsWith("Calibration byte(s): Added to selected location"))
                 << LastLine().toStdString();
         }},
        {"Support: New 'Z' command", "NewZcommand1", false, [this] { prompter.Expect(TKind::Message); },
         [this] { EXPECT_TRUE(prompter.Shown.back().Text.startsWith("Return Value=")); }},
        {"Reset", "ResetIt", false, none,
         [this] { EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ATmega328")); }},
    };
    for (const TCase& c : cases) Run(c);
}

}  // namespace
}  // namespace telvari::test
