#include <QByteArray>
#include <functional>

#include "core/IniFile.h"
#include "e2e/PlugAndProgSim.h"
#include "ui/commands/AvrToolchain.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

// The Flash loaded from files of each format one after another, then used by
// everything that goes back to the file it came from: auto program's and
// plug-and-program's reload, and the project that is saved and opened again.
class LoadedFileSim : public PlugAndProgSim {
protected:
    void SetUp() override {
        // The ELF loader's temporary files go to the test's folder, not the user's.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data home")));
        PlugAndProgSim::SetUp();
        window->FlashFileName.clear();
        WriteBytes(hex, ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
        std::string bytes;
        for (int i = 0; i < 32; ++i) bytes += static_cast<char>(0x80 + i * 3);
        WriteBytes(bin, bytes);
        // A combined file with Flash only: four bytes A1 to A4.
        WriteBytes(combined, ":04000000A1A2A3A472\r\n:00000001FF\r\n");
    }
    void TearDown() override {
        PlugAndProgSim::TearDown();
        qunsetenv("XDG_DATA_HOME");
    }
    void Only(std::initializer_list<int> items) {
        for (int i = 0; i < AutoProgramItemCount; ++i) window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), false, 1);
        Choose(items);
    }
    void Trigger(const char* action, TKind kind, const std::string& file) {
        prompter.ExpectFile(kind, QString::fromStdString(file));
        window->Action(action)->trigger();
        ASSERT_NE(window->LampName(), "redled1.jpg") << action << " " << file << ": " << window->StatusText;
    }
    std::vector<std::uint8_t> Image() {
        const THexList& image = window->Image(TMemory::Flash);
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t a = 0; a < image.GetSize(); ++a) bytes.push_back(image.GetValue(a));
        return bytes;
    }
    // An edit since the load, which a reload must undo.
    void Edit() {
        for (std::uint32_t a = 0; a < 64; ++a) window->Image(TMemory::Flash).SetValue(a, 0xEE);
    }
    std::string Saved(const char* key) const {
        const TIniFile ini = TIniFile::ReadFrom(project);
        const std::string* value = ini.Find("CONFIG", key);
        return value ? *value : "(none)";
    }

    const std::string hex = dir.File("board.hex");
    const std::string bin = dir.File("board.bin");
    const std::string combined = dir.File("combined.hex");
    const std::string project = dir.File("board.prj");
};

TEST_F(LoadedFileSim, EveryConsumerGetsTheFileLoadedLast) {
    if (!HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    const std::string elf = BuildAvrElf(dir, "board.elf", AvrIdleMain);
    ASSERT_FALSE(elf.empty());

    struct TLoad {
        const char* Name;
        const char* Action;
        std::string File;
        bool Combined;
    };
    const TLoad loads[] = {
        {"Intel HEX", "LoadFlash", hex, false},
        {"binary", "LoadFlash", bin, false},
        {"ELF", "LoadElf", elf, true},
        {"combined hex", "LoadElf", combined, true},
    };
    struct TConsumer {
        const char* Name;
        std::function<void(const TLoad&)> Use;
    };
    const TConsumer consumers[] = {
        {"auto program",
         [this](const TLoad&) {
             Only({apReloadFiles, apErase, apProgramFlash, apVerifyFlash});
             firmware->SetSelfPowered(true);
             window->Action("AutoProgram")->trigger();
             EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete")) << LastLine().toStdString();
         }},
        {"plug-and-program",
         [this](const TLoad&) {
             Only({apReloadFiles, apErase, apProgramFlash, apVerifyFlash});
             polls = 0;
             const int first = window->StatusList()->count();
             Run(1);
             EXPECT_EQ(LinesFrom(first).filter("Auto Program: Complete").size(), 1) << LinesFrom(first).join("\n").toStdString();
             firmware->SetSelfPowered(true);
         }},
        {"project saved and opened",
         [this](const TLoad& last) {
             Trigger("SaveWorkspace", TKind::SaveFile, project);
             EXPECT_EQ(Saved("ELFFILENAME"), last.Combined ? last.File : "");
             EXPECT_EQ(Saved("FLASHFILE"), last.Combined ? "" : last.File);
             Edit();
             Trigger("LoadWorkSpace", TKind::OpenFile, project);
             std::fill(TargetFlash().begin(), TargetFlash().end(), 0xFF);
             window->Action("ProgramFlash")->trigger();
             EXPECT_TRUE(LastLine().startsWith("Flash: Programming Complete")) << LastLine().toStdString();
         }},
    };

    for (const TLoad& before : loads) {
        for (const TLoad& last : loads) {
            if (&before == &last) continue;
            for (const TConsumer& consumer : consumers) {
                SCOPED_TRACE(std::string(before.Name) + ", then " + last.Name + ", used by " + consumer.Name);
                Trigger(before.Action, TKind::OpenFile, before.File);
                const std::vector<std::uint8_t> earlier = Image();
                Trigger(last.Action, TKind::OpenFile, last.File);
                const std::vector<std::uint8_t> loaded = Image();
                ASSERT_NE(loaded, earlier) << "the two files must tell apart";
                Edit();

                consumer.Use(last);

                EXPECT_EQ(Image(), loaded);
                EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), TargetFlash().begin()))
                    << "the target holds other data than the file loaded last";
            }
        }
    }
}

}  // namespace
}  // namespace telvari::test
