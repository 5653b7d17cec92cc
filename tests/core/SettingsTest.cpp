#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "TempDir.h"
#include "core/Exceptions.h"
#include "core/ProgStatus.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/TextFile.h"

using namespace telvari;
using telvari::test::ReadBytes;
using telvari::test::TempDir;
using telvari::test::WriteBytes;

namespace {

const std::string GlobalKey = std::string(RegistryBaseKey) + "\\GLOBAL";

}  // namespace

TEST(Settings, LookupIgnoresCaseButSetValueMatchesExactly) {
    TISPSettings settings(std::filesystem::path("/nonexistent"));
    settings.SetValue("MORVEX ISP", "RESETDELAY", 50, 1);
    settings.SetValue("morvex isp", "ResetDelay", 70, 0);
    ASSERT_EQ(settings.Entries().size(), 2u) << "other letter case appends a second entry";
    EXPECT_EQ(settings.GetInt("Morvex Isp", "resetdelay", 0), 50) << "the older entry comes first";

    settings.SetValue("MORVEX ISP", "RESETDELAY", 60, 0);
    ASSERT_EQ(settings.Entries().size(), 2u);
    EXPECT_EQ(settings.Entries()[0].Group, 1) << "an existing entry keeps its group";
    EXPECT_EQ(settings.GetInt("MORVEX ISP", "RESETDELAY", 0), 60);
    EXPECT_EQ(settings.GetValue("MORVEX ISP", "MISSING", std::string("x")), TSettingValue(std::string("x")));

    settings.SetValue("AUTOPROGRAM", "0", true, 1);
    settings.SetValue("AUTOPROGRAM", "1", false, 1);
    settings.SetValue("autoprogram", "1", false, 1);
    settings.SetSectionGroup("AUTOPROGRAM", 0);
    EXPECT_EQ(settings.Entries()[2].Group, 0);
    EXPECT_EQ(settings.Entries()[3].Group, 0);
    EXPECT_EQ(settings.Entries()[4].Group, 1) << "the section is matched exactly";

    settings.ClearGroup(0);
    ASSERT_EQ(settings.Entries().size(), 2u);
    EXPECT_EQ(settings.Entries()[0].Section, "MORVEX ISP");
    EXPECT_EQ(settings.Entries()[1].Section, "autoprogram");

    // Lookups after a clear find the entries at their new places.
    settings.SetValue("autoprogram", "1", true, 0);
    settings.SetValue("morvex isp", "ResetDelay", 80, 0);
    ASSERT_EQ(settings.Entries().size(), 3u);
    EXPECT_TRUE(settings.GetBool("AUTOPROGRAM", "1", false));
    EXPECT_EQ(settings.Entries()[1].Group, 1);
    EXPECT_EQ(settings.GetInt("morvex isp", "resetdelay", 0), 60);
    settings.ClearGroup(1);
    EXPECT_EQ(settings.GetInt("morvex isp", "resetdelay", 0), 80);
    EXPECT_FALSE(settings.GetBool("AUTOPROGRAM", "1", false));
}

TEST(Settings, TextThatDoesNotConvertGivesTheDefault) {
    struct Case {
        const char* text;
        TSettingValue def;
        TSettingValue expected;
    };
    const Case cases[] = {
        {"-1", 0, -1},
        {"+12", 0, 12},
        {"12x", 7, 7},
        {"", 7, 7},
        {"99999999999", 7, 7},
        {"0x10", 7, 7},
        {"True", 5, 5},
        {"True", false, true},
        {"false", true, false},
        {"1", false, true},
        {"0", true, false},
        {"maybe", true, true},
        {"C:\\x", std::string("d"), std::string("C:\\x")},
    };
    for (const Case& c : cases) {
        TISPSettings settings(std::filesystem::path("/nonexistent"));
        settings.SetValue("S", "K", std::string(c.text), 1);
        EXPECT_EQ(settings.GetValue("S", "K", c.def), c.expected) << '"' << c.text << '"';
    }

    TISPSettings settings(std::filesystem::path("/nonexistent"));
    settings.SetValue("S", "FLAG", true, 1);
    settings.SetValue("S", "NUMBER", -1, 1);
    EXPECT_EQ(settings.GetString("S", "FLAG", ""), "True");
    EXPECT_EQ(settings.GetInt("S", "FLAG", 3), 3) << "a Boolean reads as an integer as its text would";
    EXPECT_EQ(settings.GetString("S", "NUMBER", ""), "-1");
}

TEST(Settings, GlobalGroupRoundTripsThroughThePerUserFile) {
    TempDir dir;
    TISPSettings settings(dir.Path());
    settings.SetValue("MORVEX ISP", "PARTIALWRITE", true, 1);
    settings.SetValue("MORVEX ISP", "FLASHTIME", -1, 1);
    settings.SetValue("ENVIRONMENT", "LASTDEVICE", std::string("ATmega328P"), 1);
    settings.SetValue("CONFIG", "DEVICE", std::string("project only"), 0);
    settings.Save(GlobalKey, false, 1);

    const auto file = dir.Path() / "Vorla" / "TELVARI" / "GLOBAL.ini";
    EXPECT_EQ(settings.RegistryFile(GlobalKey), file);
    EXPECT_EQ(ReadBytes(file.string()),
              "[MORVEX ISP]\r\nPARTIALWRITE=True\r\nFLASHTIME=-1\r\n[ENVIRONMENT]\r\nLASTDEVICE=ATmega328P\r\n");

    TISPSettings loaded(dir.Path());
    loaded.SetValue("CONFIG", "DEVICE", std::string("kept"), 0);
    loaded.SetValue("MORVEX ISP", "RESETDELAY", 99, 1);
    loaded.Load(GlobalKey, false, 1);
    EXPECT_EQ(loaded.GetValue("MORVEX ISP", "PARTIALWRITE", std::string()), TSettingValue(std::string("True")));
    EXPECT_EQ(loaded.GetValue("MORVEX ISP", "FLASHTIME", std::string()), TSettingValue(std::string("-1")));
    EXPECT_TRUE(loaded.GetBool("MORVEX ISP", "PARTIALWRITE", false));
    EXPECT_EQ(loaded.GetInt("MORVEX ISP", "FLASHTIME", 0), -1);
    EXPECT_EQ(loaded.GetString("environment", "lastdevice", ""), "ATmega328P");
    EXPECT_EQ(loaded.GetInt("MORVEX ISP", "RESETDELAY", 50), 50) << "the load clears the group first";
    EXPECT_EQ(loaded.GetString("CONFIG", "DEVICE", ""), "kept") << "the other group is left alone";

    TISPSettings fresh(dir.Path() / "nothing here");
    fresh.SetValue("A", "B", 1, 1);
    fresh.Load(GlobalKey, false, 1);
    EXPECT_TRUE(fresh.Entries().empty()) << "a missing file clears the group and adds nothing";
}

TEST(Settings, LoadedPairKeepsTheGroupOfAnExistingEntry) {
    TempDir dir;
    const std::string project = dir.File("board.prj");
    WriteBytes(project, "[AUTOPROGRAM]\r\n0=True\r\n");
    TISPSettings settings(dir.Path());
    settings.SetValue("AUTOPROGRAM", "0", false, 1);
    settings.Load(project, true, 0);
    ASSERT_EQ(settings.Entries().size(), 1u);
    EXPECT_EQ(settings.Entries()[0].Group, 1);
    EXPECT_TRUE(settings.GetBool("AUTOPROGRAM", "0", false));

    settings.SetValue("CONFIG", "DEVICE", std::string("ATtiny85"), 0);
    settings.Save(project, true, 0);
    EXPECT_EQ(ReadBytes(project), "[CONFIG]\r\nDEVICE=ATtiny85\r\n")
        << "a group 1 entry is not written, and its section disappears from the file";
}

TEST(Settings, ProjectFileInWindowsConventionsReadsBackUnchanged) {
    TempDir dir;
    const std::string windowsText =
        "[CONFIG]\r\n"
        "Hardware=MORVEX ISP\r\n"
        "Device=ATmega328P\r\n"
        "FlashFile=C:\\Users\\Ann\\Projects\\blink\\blink.hex\r\n"
        "EEPROMFILE=\\\\server\\share\\ee.eep\r\n"
        "Fuses=11100010\r\n"
        "HardwareDiag=False\r\n"
        "[AutoProgram]\r\n"
        "0=True\r\n"
        "14=False\r\n"
        "[Calibration]\r\n"
        "Location=-1\r\n"
        "[Project]\r\n"
        "Version=2\r\n";
    const std::string source = dir.File("Blink.PRJ");
    WriteBytes(source, windowsText);

    TISPSettings settings(dir.Path());
    settings.Load(source, true, 0);
    EXPECT_EQ(settings.GetString("CONFIG", "FLASHFILE", ""), "C:\\Users\\Ann\\Projects\\blink\\blink.hex");
    EXPECT_EQ(settings.GetString("config", "eepromfile", ""), "\\\\server\\share\\ee.eep");
    EXPECT_EQ(settings.GetString("CONFIG", "FUSES", "11111111"), "11100010");
    EXPECT_FALSE(settings.GetBool("CONFIG", "HARDWAREDIAG", true));
    EXPECT_TRUE(settings.GetBool("AUTOPROGRAM", "0", false));
    EXPECT_EQ(settings.GetInt("Calibration", "Location", 0), -1);
    EXPECT_EQ(settings.GetInt("PROJECT", "Version", 1), 2);

    const std::string copy = dir.File("copy.prj");
    settings.Save(copy, true, 0);
    EXPECT_EQ(ReadBytes(copy), windowsText);

    std::string lfText = windowsText;
    std::erase(lfText, '\r');
    WriteBytes(source, lfText);
    TISPSettings fromLf(dir.Path());
    fromLf.Load(source, true, 0);
    fromLf.Save(copy, true, 0);
    EXPECT_EQ(ReadBytes(copy), windowsText) << "LF lines read the same and are written back with CRLF";
}

// Editors on Windows save UTF-8 with a byte-order mark before the first section,
// and a file that went through two of them carries two.
TEST(Settings, ByteOrderMarksBeforeTheFirstSectionArePassedOver) {
    const std::string mark = "\xEF\xBB\xBF";
    for (int marks : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(marks) + " marks");
        TempDir dir;
        std::string marked;
        for (int i = 0; i < marks; ++i) marked += mark;
        const std::string project = dir.File("bom.prj");
        WriteBytes(project, marked + "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATtiny85\r\n[PROJECT]\r\nVersion=2\r\n");
        TISPSettings settings(dir.Path());
        settings.Load(project, true, 0);
        EXPECT_EQ(settings.GetString("CONFIG", "DEVICE", ""), "ATtiny85");
        settings.Save(project, true, 0);
        EXPECT_EQ(ReadBytes(project), "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATtiny85\r\n[PROJECT]\r\nVersion=2\r\n")
            << "no mark is kept as a line before the sections nor written";

        // A run saves another device; the next run starts with it, not with the
        // section the marks hid.
        const auto global = settings.RegistryFile(GlobalKey);
        std::filesystem::create_directories(global.parent_path());
        WriteBytes(global.string(), marked + "[ENVIRONMENT]\r\nLASTDEVICE=ATtiny13\r\n");
        settings.Load(GlobalKey, false, 1);
        EXPECT_EQ(settings.GetString("ENVIRONMENT", "LASTDEVICE", ""), "ATtiny13");
        settings.SetValue("ENVIRONMENT", "LASTDEVICE", std::string("ATmega2560"), 1);
        settings.Save(GlobalKey, false, 1);
        TISPSettings nextRun(dir.Path());
        nextRun.Load(GlobalKey, false, 1);
        EXPECT_EQ(nextRun.GetString("ENVIRONMENT", "LASTDEVICE", ""), "ATmega2560");
        EXPECT_EQ(ReadBytes(global.string()).rfind("[ENVIRONMENT]\r\n", 0), 0u);
    }
}

TEST(Settings, SaveReplacesEverySectionButKeepsLinesOutsideThem) {
    TempDir dir;
    const std::string project = dir.File("p.prj");
    WriteBytes(project, "; written by hand\r\n[OLD]\r\nA=1\r\n[CONFIG]\r\nDEVICE=x\r\nSTALE=1\r\n");
    TISPSettings settings(dir.Path());
    settings.SetValue("CONFIG", "DEVICE", std::string("y"), 0);
    settings.Save(project, true, 0);
    EXPECT_EQ(ReadBytes(project), "; written by hand\r\n[CONFIG]\r\nDEVICE=y\r\n");
}

TEST(Settings, FailedSaveRaisesWithThePathAndLeavesTheOldFile) {
    TempDir dir;
    const std::string project = dir.File("locked.prj");
    const std::string old = "[CONFIG]\r\nDEVICE=old\r\n[PROJECT]\r\nVersion=2\r\n";
    WriteBytes(project, old);
    TISPSettings settings(dir.Path());
    settings.SetValue("CONFIG", "DEVICE", std::string("new"), 0);
    {
        telvari::test::ReadOnlyFolder readOnly(dir.Path());
        if (!readOnly.Effective()) GTEST_SKIP() << "this user writes to read-only folders";
        try {
            settings.Save(project, true, 0);
            ADD_FAILURE() << "no exception";
        } catch (const EISPException& e) {
            EXPECT_NE(e.Message().find(project), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(ReadBytes(project), old);
}

// The registry holds each value apart: one that its file cannot hold (a project
// name with a line break) must not cost the operator every other setting.
TEST(Settings, GlobalSaveWritesEveryValueItsFileCanHold) {
    TempDir dir;
    TISPSettings settings(dir.Path());
    settings.SetValue("ENVIRONMENT", "LASTDEVICE", std::string("ATmega328P"), 1);
    settings.SetValue("ENVIRONMENT", "LASTPROJECT", std::string("/boards/a\nb.prj"), 1);
    settings.SetValue("ENVIRONMENT", "[MORVEX ISP]RESETDELAY", 10, 1);
    settings.SetValue("BAD]SECTION", "A", 1, 1);
    settings.SetValue("MORVEX ISP", "RESETDELAY", 70, 1);
    const std::string file = settings.RegistryFile(GlobalKey).string();
    try {
        settings.Save(GlobalKey, false, 1);
        ADD_FAILURE() << "no exception";
    } catch (const EISPException& e) {
        EXPECT_EQ(e.Message(), "Cannot write \"ENVIRONMENT\\LASTPROJECT\", \"ENVIRONMENT\\[MORVEX ISP]RESETDELAY\", "
                               "\"BAD]SECTION\" to file \"" + file + "\"");
    }
    EXPECT_EQ(ReadBytes(file), "[ENVIRONMENT]\r\nLASTDEVICE=ATmega328P\r\n[MORVEX ISP]\r\nRESETDELAY=70\r\n");
    EXPECT_EQ(settings.Entries().size(), 5u) << "the store keeps what the file could not";
}

// Lines before the first section are kept as the file has them; a file of
// nothing but line breaks must not grow with every save.
TEST(Settings, EmptyLinesAreNotMultipliedOnSave) {
    TempDir dir;
    TISPSettings settings(dir.Path());
    const std::string file = settings.RegistryFile(GlobalKey).string();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    const std::string outside = std::string(500, '\n') + "\r\r\n; note\n" + std::string(500, '\r');
    WriteBytes(file, outside + "[ENVIRONMENT]\nLASTDEVICE=ATtiny85\n\n\n\n[EMPTY]\n\n");
    for (int save = 0; save < 2; ++save) {
        settings.Load(GlobalKey, false, 1);
        settings.Save(GlobalKey, false, 1);
        EXPECT_EQ(ReadBytes(file), outside + "[ENVIRONMENT]\r\nLASTDEVICE=ATtiny85\r\n") << "save " << save;
    }
    WriteBytes(file, std::string(1000, '\n'));
    settings.Save(GlobalKey, false, 1);
    EXPECT_EQ(ReadBytes(file), std::string(1000, '\n') + "[ENVIRONMENT]\r\nLASTDEVICE=ATtiny85\r\n");
    WriteBytes(file, "; no line break at the end");
    settings.Save(GlobalKey, false, 1);
    EXPECT_EQ(ReadBytes(file), "; no line break at the end\r\n[ENVIRONMENT]\r\nLASTDEVICE=ATtiny85\r\n");
}

// A file far larger than any settings or project file is some other file: it is
// refused unread, by the load and by a save over it, and nothing changes.
TEST(Settings, FileFarLargerThanAnySettingsFileIsRefusedAndLeftAsItIs) {
    TempDir dir;
    TISPSettings settings(dir.Path());
    const std::string global = settings.RegistryFile(GlobalKey).string();
    std::filesystem::create_directories(std::filesystem::path(global).parent_path());
    const std::string project = dir.File("large.prj");
    const std::string text = "[CONFIG]\r\nDEVICE=ATtiny85\r\n" + std::string(TIniFile::SizeLimit, '\n');
    const std::string size = std::to_string(text.size());
    for (const auto& [path, key, useIni, group] :
         {std::tuple(global, GlobalKey, false, std::uint8_t{1}), std::tuple(project, project, true, std::uint8_t{0})}) {
        SCOPED_TRACE(path);
        WriteBytes(path, text);
        settings.SetValue("CONFIG", "DEVICE", std::string("ATmega328"), group);
        const std::string message = "Cannot open file \"" + path + "\". It is too large (" + size + " bytes; at most " +
                                    std::to_string(TIniFile::SizeLimit) + ")";
        for (const bool load : {true, false}) {
            try {
                if (load) {
                    settings.Load(key, useIni, group);
                } else {
                    settings.Save(key, useIni, group);
                }
                ADD_FAILURE() << (load ? "load" : "save") << " not refused";
            } catch (const EFileTooLarge& e) {
                EXPECT_EQ(e.Message(), message);
            }
            EXPECT_EQ(settings.GetString("CONFIG", "DEVICE", ""), "ATmega328");
            EXPECT_EQ(ReadBytes(path), text);
        }
        settings.ClearGroup(group);
    }
    WriteBytes(project, text.substr(0, TIniFile::SizeLimit));
    settings.Load(project, true, 0);
    EXPECT_EQ(settings.GetString("CONFIG", "DEVICE", ""), "ATtiny85") << "a file at the limit is read";
}
