#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MemoryFileOps.h"
#include "core/Device.h"
#include "core/FileLoader.h"
#include "core/Project.h"
#include "core/TempDir.h"

namespace telvari {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Records what the commands show and answers the dialogs from a script.
class RecordingHost : public TMemoryFileHost {
public:
    TVorlaProject project;
    std::vector<std::string> status;  // "start:", "end:" or "fail:" and the text
    std::string caption = "(unchanged)";
    std::map<TMemoryKind, std::string> remembered;
    std::string elf;
    bool elfReloads = true;
    bool busyCursor = false;
    std::optional<std::string> loadAnswer;
    std::optional<TSaveChoice> saveAnswer;
    std::string saveDialogName;
    std::vector<std::string> statusLines;
    std::vector<std::pair<TMemoryKind, bool>> refreshed;
    std::vector<TMemoryKind> repainted;
    std::set<TMemoryKind> lacking;

    RecordingHost() { project.SetDevice(*DeviceList().FindByName("ATmega328")); }

    TVorlaProject& Project() override { return project; }
    void StartOp(const std::string& msg, const std::string&) override { status.push_back("start:" + msg); }
    void EndOp(const std::string& msg, const std::string&) override { status.push_back("end:" + msg); }
    void FailOp(const std::string& msg, const std::string&) override { status.push_back("fail:" + msg); }
    void SetCaptionInfo(const std::string& info) override { caption = info; }
    void SetBusyCursor(bool busy) override { busyCursor = busy; }
    std::string& RememberedFileName(TMemoryKind kind) override { return remembered[kind]; }
    std::string& ElfFileName() override { return elf; }
    bool ReloadElfFile() override {
        status.push_back("elf reload:" + elf);
        return elfReloads;
    }
    std::optional<std::string> AskLoadFile(TMemoryKind, const std::string&) override { return loadAnswer; }
    std::optional<TSaveChoice> AskSaveFile(const std::string&, const std::string& fileName) override {
        saveDialogName = fileName;
        return saveAnswer;
    }
    std::vector<std::string> StatusLines() override { return statusLines; }
    void ShowMemoryView(TMemoryKind) override {}
    bool HasMemory(TMemoryKind kind) override { return !lacking.contains(kind); }
    void RefreshMemoryView(TMemoryKind kind, bool front) override { refreshed.emplace_back(kind, front); }
    void RepaintMemoryView(TMemoryKind kind) override { repainted.push_back(kind); }

    std::string LastStatus() const { return status.empty() ? "" : status.back(); }
};

class MemoryFileOpsTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingHost host;
    TMemoryFileOps ops{host};

    bool LoadFile(TMemoryKind kind, const std::string& path) {
        host.loadAnswer = path;
        return ops.Load(kind);
    }
};

void FillPattern(THexList& image, std::uint32_t from, std::uint32_t count) {
    for (std::uint32_t a = from; a < from + count; ++a) image.SetValue(a, static_cast<std::uint8_t>(a * 7 + 1));
}

// Every save format written by the save command comes back through the load
// command with the same bytes.
TEST_F(MemoryFileOpsTest, EveryFormatSavedByTheCommandLoadsBack) {
    struct Case {
        int filterIndex;
        const char* loadedText;
    };
    const std::array<Case, 8> cases{{
        {sfIntelHex, "end:Flash File Load: File loaded (Intel Intellex 8/MDS |*.hex)"},
        {sfIntelHexFull, "end:Flash File Load: File loaded (Intel Intellex 8/MDS |*.hex)"},
        {sfMotorola, "end:Flash File Load: File loaded (Motorola EXORciser |*.s)"},
        {sfExtTektronix, "end:Flash File Load: File loaded (Extended Tektronix)"},
        {sfTektronix, "end:Flash File Load: File loaded (Tektronix)"},
        {sfAtmelGeneric16, "end:Flash File Load: File loaded (Atmel Generic 16-Bit |*.gen)"},
        {sfAtmelGeneric8, "end:Flash File Load: File loaded (Atmel Generic 8-Bit |*.gen)"},
        {sfBinary, "end:File Load: File loaded (as a Binary file)"},
    }};
    FillPattern(host.project.Flash, 0x10, 0x30);
    host.project.Flash.SetValue(0x7FF0, 0x00);
    const THexList original = host.project.Flash;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filterIndex);
        const std::string path = dir.File("out" + std::to_string(c.filterIndex));
        host.saveAnswer = TSaveChoice{path, c.filterIndex};
        ASSERT_TRUE(ops.Save(TMemoryKind::Flash));
        EXPECT_EQ(host.LastStatus(), "end:Flash: File Saved (" + path + ")");
        host.project.Flash.Clear();
        ASSERT_TRUE(LoadFile(TMemoryKind::Flash, path));
        EXPECT_EQ(host.LastStatus(), c.loadedText);
        for (std::uint32_t a : {0x0Fu, 0x10u, 0x3Fu, 0x40u, 0x7FF0u})
            EXPECT_EQ(host.project.Flash.GetValue(a), original.GetValue(a)) << a;
    }
    EXPECT_EQ(ReadBytes(dir.File("out8")).size(), 32768u);
}

// Each memory's load works on its own image, name and view, with its own texts.
TEST_F(MemoryFileOpsTest, TextLoadOfEachMemory) {
    struct Case {
        TMemoryKind kind;
        const char* status;
        const char* caption;
        bool front;
    };
    const std::array<Case, 4> cases{{
        {TMemoryKind::Flash, "end:Flash File Load: File loaded (Intel Hex-32 |*.hex)", "FLASH a.hex", true},
        {TMemoryKind::EEPROM, "end:EEPROM File Load: loaded (Intel Hex-32 |*.hex)", "EEPROM: a.hex", false},
        {TMemoryKind::UserRow, "end:User Row File Load: File loaded (Intel Hex-32 |*.hex)", "User Row a.hex", true},
        {TMemoryKind::BootRow, "end:BootRow File Load: File loaded (Intel Hex-32 |*.hex)", "BootRow a.hex", true},
    }};
    const std::string path = dir.File("a.hex");
    WriteBytes(path, ":020000040000FA\r\n:020001001234B7\r\n:00000001FF\r\n");
    for (const auto& c : cases) {
        host.refreshed.clear();
        ASSERT_TRUE(LoadFile(c.kind, path));
        EXPECT_EQ(host.LastStatus(), c.status);
        EXPECT_EQ(host.caption, c.caption);
        EXPECT_EQ(host.remembered[c.kind], path);
        const THexList& image = MemoryImage(host.project, c.kind);
        EXPECT_EQ(image.FileName, path);
        EXPECT_EQ(image.GetValue(1), 0x12);
        EXPECT_EQ(image.GetValue(2), 0x34);
        ASSERT_EQ(host.refreshed.size(), 1u);
        EXPECT_EQ(host.refreshed[0], std::make_pair(c.kind, c.front));
    }
    EXPECT_FALSE(host.busyCursor);
}

TEST_F(MemoryFileOpsTest, TextFileBeyondTheImageFailsButIsRemembered) {
    const std::string path = dir.File("big.hex");
    // One byte at 0x10000 does not fit the 32 KB Flash.
    WriteBytes(path, ":020000040001F9\r\n:0100000055AA\r\n:00000001FF\r\n");
    EXPECT_FALSE(LoadFile(TMemoryKind::Flash, path));
    EXPECT_EQ(host.LastStatus(), "fail:Flash File Load - Warning: bad data or file larger than device");
    EXPECT_EQ(host.project.Flash.GetStatus(0), ps_failed);
    EXPECT_EQ(host.project.Flash.GetStatus(32767), ps_failed);
    EXPECT_EQ(host.remembered[TMemoryKind::Flash], path);
    EXPECT_EQ(host.caption, "FLASH big.hex");
}

TEST_F(MemoryFileOpsTest, BinaryFileMustFitTheImage) {
    THexList& eeprom = host.project.EEPROM;
    const std::string fits = dir.File("fits.bin");
    WriteBytes(fits, std::string(1024, '\x01'));
    ASSERT_TRUE(LoadFile(TMemoryKind::EEPROM, fits));
    EXPECT_EQ(host.LastStatus(), "end:File Load: File loaded (as a Binary file)");
    EXPECT_EQ(eeprom.GetValue(1023), 0x01);
    EXPECT_EQ(host.caption, "EEPROM: fits.bin");
    EXPECT_EQ(host.refreshed.back(), std::make_pair(TMemoryKind::EEPROM, true));

    const std::string large = dir.File("large.bin");
    WriteBytes(large, std::string(1025, '\x02'));
    EXPECT_FALSE(LoadFile(TMemoryKind::EEPROM, large));
    EXPECT_EQ(host.LastStatus(), "fail:File Load - Warning: file larger than device");
    EXPECT_EQ(eeprom.GetValue(0), 0x01) << "contents kept";
    EXPECT_EQ(eeprom.GetStatus(0), ps_failed);
    EXPECT_EQ(host.repainted, std::vector<TMemoryKind>{TMemoryKind::EEPROM}) << "the view shows no failed byte";
    EXPECT_EQ(eeprom.FileName, fits);
    EXPECT_EQ(host.remembered[TMemoryKind::EEPROM], fits);
    EXPECT_EQ(host.caption, "EEPROM: fits.bin");
}

// Whatever its format, a file loaded into one memory is where that memory came
// from: the link to the ELF file ends, and with it the ELF's name on the partner.
TEST_F(MemoryFileOpsTest, EveryLoadEndsTheElfLink) {
    const std::string hex = dir.File("a.hex");
    WriteBytes(hex, ":0100000055AA\r\n:00000001FF\r\n");
    const std::string bin = dir.File("a.bin");
    WriteBytes(bin, std::string(4, '\0'));
    for (const std::string& file : {hex, bin}) {
        SCOPED_TRACE(file);
        host.elf = "/x/prog.elf";
        host.project.EEPROM.FileName = "/tmp/Isp_eeprom.eLf.hex";
        ASSERT_TRUE(LoadFile(TMemoryKind::Flash, file));
        EXPECT_EQ(host.elf, "");
        EXPECT_EQ(host.project.EEPROM.FileName, "");
        EXPECT_EQ(host.remembered[TMemoryKind::Flash], file);

        // The EEPROM's partner is the Flash image; a name without "elf" stays.
        host.elf = "/x/prog.elf";
        host.project.Flash.FileName = "/x/main.hex";
        ASSERT_TRUE(LoadFile(TMemoryKind::EEPROM, file));
        EXPECT_EQ(host.elf, "");
        EXPECT_EQ(host.project.Flash.FileName, "/x/main.hex");
    }

    // A binary file that does not fit is not loaded, so nothing changes.
    WriteBytes(bin, std::string(host.project.EEPROM.GetSize() + 1, '\0'));
    host.elf = "/x/prog.elf";
    EXPECT_FALSE(LoadFile(TMemoryKind::EEPROM, bin));
    EXPECT_EQ(host.elf, "/x/prog.elf");
}

// The reload goes where the memories came from: the ELF file while they came from
// one, which its load records by leaving no memory a file of its own.
TEST_F(MemoryFileOpsTest, ReloadFilesFollowsWhereTheMemoriesCameFrom) {
    const std::string hex = dir.File("a.hex");
    WriteBytes(hex, ":0100000055AA\r\n:00000001FF\r\n");
    ASSERT_TRUE(LoadFile(TMemoryKind::Flash, hex));
    ASSERT_TRUE(LoadFile(TMemoryKind::EEPROM, hex));

    host.elf = "/x/prog.elf";
    ops.FilledFromElf(TMemoryKind::Flash);
    EXPECT_EQ(host.project.Flash.FileName, "");
    EXPECT_EQ(host.remembered[TMemoryKind::Flash], "");
    host.status.clear();
    EXPECT_TRUE(ops.ReloadFiles({TMemoryKind::Flash, TMemoryKind::EEPROM}));
    EXPECT_EQ(host.status, (std::vector<std::string>{"elf reload:/x/prog.elf"}));
    host.elfReloads = false;
    EXPECT_FALSE(ops.ReloadFiles({TMemoryKind::Flash}));

    // Once the link has ended, the Flash that came from the ELF has no file to
    // reload; the EEPROM still has its own.
    host.elf.clear();
    host.project.Flash.SetValue(0, 0x11);
    host.status.clear();
    EXPECT_TRUE(ops.ReloadFiles({TMemoryKind::Flash, TMemoryKind::EEPROM}));
    EXPECT_EQ(host.status, (std::vector<std::string>{"fail:Flash: File Reloading - Warning: no filename saved ",
                                                     "start:EEPROM: Loading Intel Hex File",
                                                     "end:EEPROM: File Reloaded"}));
    EXPECT_EQ(host.project.Flash.GetValue(0), 0x11);
}

TEST_F(MemoryFileOpsTest, MissingOrCancelledLoad) {
    host.loadAnswer.reset();
    EXPECT_FALSE(ops.Load(TMemoryKind::Flash));
    EXPECT_TRUE(host.status.empty());
    EXPECT_FALSE(host.busyCursor);

    EXPECT_FALSE(LoadFile(TMemoryKind::UserRow, dir.File("gone.hex")));
    EXPECT_EQ(host.LastStatus(), "fail:User Row File Load: File load failed");
    EXPECT_EQ(host.remembered[TMemoryKind::UserRow], "");
}

TEST_F(MemoryFileOpsTest, ReloadWithoutAnyName) {
    EXPECT_FALSE(ops.Reload(TMemoryKind::Flash));
    EXPECT_EQ(host.LastStatus(), "fail:Flash: File Reloading - Warning: no filename saved ");
    host.status.clear();
    for (auto kind : {TMemoryKind::EEPROM, TMemoryKind::UserRow, TMemoryKind::BootRow}) {
        EXPECT_FALSE(ops.Reload(kind));
    }
    EXPECT_TRUE(host.status.empty());
}

TEST_F(MemoryFileOpsTest, ReloadReadsTheFileAgainAndChangesNoNames) {
    const std::string path = dir.File("b.hex");
    WriteBytes(path, ":0100000055AA\r\n:00000001FF\r\n");
    host.remembered[TMemoryKind::Flash] = path;  // the image has no name of its own
    host.elf = "";
    ASSERT_TRUE(ops.Reload(TMemoryKind::Flash));
    EXPECT_EQ(host.status, (std::vector<std::string>{"start:Reloading: Flash Intel Hex File", "end:Flash: File Reloaded"}));
    EXPECT_EQ(host.caption, "FLASH: b.hex");
    EXPECT_EQ(host.project.Flash.GetValue(0), 0x55);
    EXPECT_EQ(host.refreshed.back(), std::make_pair(TMemoryKind::Flash, false));

    // The file now holds an address beyond the image: red, but not marked failed.
    WriteBytes(path, ":020000040001F9\r\n:0100000055AA\r\n:00000001FF\r\n");
    host.remembered[TMemoryKind::Flash] = "/elsewhere.hex";
    EXPECT_FALSE(ops.Reload(TMemoryKind::Flash));
    EXPECT_EQ(host.LastStatus(), "fail:Flash: File Reloaded - Warning: Bad data or file larger than device ");
    EXPECT_EQ(host.project.Flash.GetStatus(0), ps_normal);
    EXPECT_EQ(host.remembered[TMemoryKind::Flash], "/elsewhere.hex");

    const std::string bin = dir.File("u.bin");
    WriteBytes(bin, std::string(4, '\x07'));
    host.project.UserRow.FileName = bin;
    ASSERT_TRUE(ops.Reload(TMemoryKind::UserRow));
    EXPECT_EQ(host.LastStatus(), "end:File Load: File loaded (as a Binary file)");
    EXPECT_EQ(host.caption, "User Row: u.bin");
    EXPECT_EQ(host.refreshed.back(), std::make_pair(TMemoryKind::UserRow, true));

    WriteBytes(bin, std::string(5, '\x07'));
    EXPECT_FALSE(ops.Reload(TMemoryKind::UserRow));
    EXPECT_EQ(host.LastStatus(), "fail:File Load - Warning: file larger than device");
    EXPECT_EQ(host.project.UserRow.GetStatus(0), ps_failed);
}

TEST_F(MemoryFileOpsTest, CancelledOrFailedSaveKeepsTheNames) {
    host.project.BootRow.FileName = "/old/boot.hex";
    host.remembered[TMemoryKind::BootRow] = "/old/boot.hex";
    host.caption = "before";
    host.saveAnswer.reset();
    EXPECT_FALSE(ops.Save(TMemoryKind::BootRow));
    EXPECT_EQ(host.status, (std::vector<std::string>{"start:BootRow: Saving File", "fail:Bootrow: Save Cancelled"}));
    EXPECT_EQ(host.saveDialogName, "/old/boot.hex");

    for (int format : {sfIntelHex, sfBinary}) {
        const std::string path = dir.File("missing-folder/boot.x");
        host.saveAnswer = TSaveChoice{path, format};
        EXPECT_FALSE(ops.Save(TMemoryKind::BootRow));
        EXPECT_EQ(host.LastStatus(), "fail:BootRow: Save Failed (" + path + ")");
        EXPECT_EQ(host.project.BootRow.FileName, "/old/boot.hex");
        EXPECT_EQ(host.remembered[TMemoryKind::BootRow], "/old/boot.hex");
        EXPECT_EQ(host.caption, "before");
    }
    EXPECT_FALSE(host.busyCursor);
}

TEST_F(MemoryFileOpsTest, SaveNamesTheImageAfterThePathWritten) {
    const std::string path = dir.File("user.s");
    host.saveAnswer = TSaveChoice{path, sfMotorola};
    FillPattern(host.project.UserRow, 0, 4);
    ASSERT_TRUE(ops.Save(TMemoryKind::UserRow));
    EXPECT_EQ(host.LastStatus(), "end:User Row: Saved (" + path + ")");
    EXPECT_EQ(host.caption, "USER ROW: user.s");
    EXPECT_EQ(host.project.UserRow.FileName, path);
    EXPECT_EQ(host.remembered[TMemoryKind::UserRow], path);
    EXPECT_EQ(TFileLoader::GetFileType(path), ftMotorolaS1);
}

TEST_F(MemoryFileOpsTest, StatusListSave) {
    const std::string path = dir.File("status.log");
    host.statusLines = {"first", "second - detail"};
    WriteBytes(path, "older and longer contents");
    ops.SaveStatusList(path);
    EXPECT_EQ(ReadBytes(path), "first\r\nsecond - detail\r\n");
    EXPECT_TRUE(host.status.empty());
}

}  // namespace
}  // namespace telvari
