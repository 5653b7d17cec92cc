#include <gtest/gtest.h>

#include <string>

#include "app/ProjectFile.h"
#include "core/Settings.h"
#include "core/TempDir.h"

namespace telvari {
namespace {

using test::TempDir;

// A project file with the given CONFIG lines, loaded into the store as the project load does.
class ProjectFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& configLines) {
        const std::string path = dir.File("p.prj");
        test::WriteBytes(path, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n" + configLines);
        return path;
    }
    TISPSettings& Load(const std::string& configLines) {
        const std::string path = Write(configLines);
        settings.Load(ReadProjectFile(path), 0);
        return settings;
    }

    TempDir dir;
    TISPSettings settings{dir.Path() / "config"};
};

// A 32-bit signed store writes 0x80000000 and up as negative numbers.
TEST_F(ProjectFileTest, SerialNumbersReadInBothFormsOfThe32BitValue) {
    const struct {
        const char* Text;
        std::uint32_t Value;
    } cases[] = {
        {"-2147483648", 0x80000000u}, {"-1", 0xFFFFFFFFu}, {"4294967295", 0xFFFFFFFFu},
        {"305419896", 0x12345678u},   {"0", 0u},           {"", 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string value = c.Text;
        TISPSettings& loaded = Load("SERIALNUMBER=" + value + "\r\nSERIALLOC=" + value + "\r\n");
        EXPECT_EQ(loaded.GetCount("CONFIG", "SERIALNUMBER", 0), c.Value);
        EXPECT_EQ(loaded.GetCount("CONFIG", "SERIALLOC", 0), c.Value);
    }
    for (const char* outside : {"-2147483649", "4294967296", "12a"}) {
        SCOPED_TRACE(outside);
        EXPECT_THROW(ReadProjectFile(Write(std::string("SERIALNUMBER=") + outside + "\r\n")), EProjectFileUnusable);
    }
}

// Each fuse key the file lacks or leaves empty takes its own default; the keys present keep their values.
TEST_F(ProjectFileTest, EachMissingOrEmptyFuseKeyTakesItsDefault) {
    TISPSettings& loaded = Load("FUSES=11100010\r\nEXTFUSES=\r\nFUSE0=3\r\nFUSE5=\r\nFUSE10=\r\n");
    EXPECT_EQ(ProjectFuseBits(loaded, "FUSES", "01100010"), "11100010");
    EXPECT_EQ(ProjectFuseBits(loaded, "EXTFUSES", "11111101"), "11111101");
    EXPECT_EQ(ProjectFuseBits(loaded, "HIGHFUSES", "11011001"), "11011001");

    TUpdiFuseValues defaults;
    for (std::size_t i = 0; i < UpdiFuseCount; ++i) defaults[i] = static_cast<std::uint8_t>(0xA0 + i);
    TUpdiFuseValues expected = defaults;
    expected[0] = 3;
    EXPECT_EQ(ProjectUpdiFuses(loaded, defaults), expected);
}

// Only the count changes in the file, and only upwards: a file that counts further
// already, in either form of the 32-bit value, keeps its count and its bytes. The
// file's other bytes stay as they are, as the program wrote them or as an editor did.
TEST_F(ProjectFileTest, KeepingTheSerialCountWritesOnlyAHigherCount) {
    const struct {
        const char* Name;
        std::string Head;
        std::string Tail;
        const char* LineBreak;
    } files[] = {
        {"as saved", "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n",
         "[AUTOPROGRAM]\r\n0=True\r\n[PROJECT]\r\nVersion=2\r\n", "\r\n"},
        {"edited by hand", "; line 2\n[CONFIG]\nHARDWARE=MORVEX ISP\nDEVICE = ATmega328\n",
         "\n; fuses as shipped\n[AUTOPROGRAM]\n0=True\n", "\n"},
    };
    const struct {
        const char* Name;
        std::string Serial;  // the CONFIG line without its line break, or empty for none
        std::uint32_t LastGiven;
        std::string Kept;  // the CONFIG line afterwards
    } cases[] = {
        {"lower count in the file", "SERIALNUMBER=64", 67, "SERIALNUMBER=67"},
        {"same count", "SERIALNUMBER=67", 67, "SERIALNUMBER=67"},
        {"higher count", "SERIALNUMBER=100", 67, "SERIALNUMBER=100"},
        {"highest count, signed form", "SERIALNUMBER=-1", 67, "SERIALNUMBER=-1"},
        {"no count", "", 1, "SERIALNUMBER=1"},
    };
    const std::string path = dir.File("p.prj");
    for (const auto& f : files) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.Name) + ", " + c.Name);
            test::WriteBytes(path, f.Head + (c.Serial.empty() ? "" : c.Serial + f.LineBreak) + f.Tail);
            KeepProjectSerialCount(path, c.LastGiven);
            // A key the section lacks joins it at its end.
            EXPECT_EQ(test::ReadBytes(path), f.Head + c.Kept + f.LineBreak + f.Tail);
        }
    }

    const std::string other = dir.File("other.txt");
    test::WriteBytes(other, "not a project\r\n");
    EXPECT_THROW(KeepProjectSerialCount(other, 5), EProjectFileUnusable);
    EXPECT_EQ(test::ReadBytes(other), "not a project\r\n");
}

}  // namespace
}  // namespace telvari
