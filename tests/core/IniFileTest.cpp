#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "core/Exceptions.h"
#include "core/IniFile.h"
#include "core/TextFile.h"

using namespace telvari;

TEST(IniFile, ReadsWhatItCanOfAMalformedFile) {
    const TIniFile ini = TIniFile::Parse(
        "stray=outside\n"
        "[Good]\n"
        "no equals sign here\n"
        "  Key = spaced value  \n"
        "; a comment=not a key\n"
        "=no name\n"
        "[unterminated\n"
        "Second=2\r"
        "key=duplicate ignored\r\n"
        "[good]\n"
        "Merged=yes\n"
        "\x01\xff binary junk\n");
    ASSERT_EQ(ini.Sections().size(), 1u);
    EXPECT_EQ(ini.Sections()[0].Name, "Good");
    ASSERT_NE(ini.Find("GOOD", "key"), nullptr);
    EXPECT_EQ(*ini.Find("GOOD", "key"), "spaced value");
    EXPECT_EQ(*ini.Find("good", "second"), "2");
    EXPECT_EQ(*ini.Find("Good", "Merged"), "yes");
    EXPECT_EQ(ini.Find("Good", "; a comment"), nullptr);
    EXPECT_EQ(ini.Find("Good", "stray"), nullptr);
    EXPECT_EQ(ini.Text(),
              "stray=outside\n[Good]\r\nKey=spaced value\r\nSecond=2\r\nMerged=yes\r\n")
        << "lines before the first section are kept as they stand, the rest is written the Windows way";
    EXPECT_EQ(ini.FirstUnreadLine(), 3u);
}

TEST(IniFile, ValueWithALineBreakIsRefusedBeforeTheFileIsTouched) {
    telvari::test::TempDir dir;
    const std::string path = dir.File("project.prj");
    telvari::test::WriteBytes(path, "[CONFIG]\r\nFLASHFILE=a.hex\r\n");
    TIniFile ini;
    ini.WriteString("CONFIG", "FLASHFILE", "evil\n[CONFIG]\nDEVICE=other");
    try {
        ini.WriteTo(path);
        FAIL() << "no exception";
    } catch (const EISPException& e) {
        EXPECT_NE(e.Message().find(path), std::string::npos);
        EXPECT_NE(e.Message().find("FLASHFILE"), std::string::npos);
    }
    EXPECT_EQ(telvari::test::ReadBytes(path), "[CONFIG]\r\nFLASHFILE=a.hex\r\n");
}

// A name the reader would drop, trim or take for something else is refused
// before the file is touched; every other name reads back as it was written.
TEST(IniFile, NamesThatWouldNotReadBackAreRefused) {
    struct TCase {
        std::string Section;
        std::string Key;
        bool Refused;
    } cases[] = {
        {" CONFIG", "DEVICE", true},
        {"CONFIG\t", "DEVICE", true},
        {"CON]FIG", "DEVICE", true},
        {"CONFIG", "", true},
        {"CONFIG", " DEVICE", true},
        {"CONFIG", "DEVICE ", true},
        {"CONFIG", "\tDEVICE", true},
        {"CONFIG", ";DEVICE", true},
        {"CONFIG", "[X]DEVICE", true},
        {"CONFIG", "[DEVICE", true},
        {"CONFIG", "DEV=ICE", true},
        {"CONFIG", "DEVICE\r", true},
        {"", "DEVICE", false},
        {"[CONFIG", "DEVICE", false},
        {";CONFIG", "DEVICE", false},
        {"MORVEX ISP", "DE VICE", false},
        {"CONFIG", "DEV;ICE", false},
        {"CONFIG", "DEVICE[0]", false},
        {"CONFIG", "\"DEVICE\"", false},
    };
    telvari::test::TempDir dir;
    const std::string path = dir.File("names.prj");
    for (const TCase& c : cases) {
        SCOPED_TRACE("[" + c.Section + "] " + c.Key);
        telvari::test::WriteBytes(path, "[OLD]\r\nA=1\r\n");
        TIniFile ini;
        ini.WriteString(c.Section, c.Key, "x");
        if (c.Refused) {
            try {
                ini.WriteTo(path);
                ADD_FAILURE() << "no exception";
            } catch (const EISPException& e) {
                const std::string name = c.Key == "DEVICE" ? c.Section : c.Section + "\\" + c.Key;
                EXPECT_EQ(e.Message(), "Cannot write \"" + name + "\" to file \"" + path + "\"");
            }
            EXPECT_EQ(telvari::test::ReadBytes(path), "[OLD]\r\nA=1\r\n");
            continue;
        }
        ini.WriteTo(path);
        const TIniFile back = TIniFile::ReadFrom(path);
        ASSERT_EQ(back.Sections().size(), 1u);
        EXPECT_EQ(back.Sections()[0].Name, c.Section);
        ASSERT_EQ(back.Sections()[0].Pairs.size(), 1u);
        EXPECT_EQ(back.Sections()[0].Pairs[0].Name, c.Key);
        EXPECT_EQ(back.Sections()[0].Pairs[0].Value, "x");
    }
}

// Values keep their blanks and quotes through a save and a load: a file name
// may end in a blank on Linux, and the Windows profile functions drop one pair
// of double quotes around a whole value.
TEST(IniFile, ValuesComeBackAsTheyWereWritten) {
    struct TCase {
        std::string Value;
        std::string Written;
    } cases[] = {
        {"a.hex ", "\"a.hex \""},
        {" a.hex", "\" a.hex\""},
        {"\tTAB", "\"\tTAB\""},
        {"\"quoted\"", "\"\"quoted\"\""},
        {"\"", "\""},
        {"\"open", "\"open"},
        {"say \"hi\"", "say \"hi\""},
        {"C:\\dir name\\a.hex", "C:\\dir name\\a.hex"},
        {"", ""},
    };
    for (const TCase& c : cases) {
        TIniFile ini;
        ini.WriteString("CONFIG", "FLASHFILE", c.Value);
        const std::string text = ini.Text();
        EXPECT_EQ(text, "[CONFIG]\r\nFLASHFILE=" + c.Written + "\r\n") << c.Value;
        const TIniFile back = TIniFile::Parse(text);
        ASSERT_NE(back.Find("CONFIG", "FLASHFILE"), nullptr);
        EXPECT_EQ(*back.Find("CONFIG", "FLASHFILE"), c.Value);
    }
    // Written by hand or by the profile functions: blanks outside the quotes go.
    const TIniFile ini = TIniFile::Parse("[CONFIG]\r\nA=  \"x y \"  \r\nB=\"\"\r\nC='single'\r\n");
    EXPECT_EQ(*ini.Find("CONFIG", "A"), "x y ");
    EXPECT_EQ(*ini.Find("CONFIG", "B"), "");
    EXPECT_EQ(*ini.Find("CONFIG", "C"), "'single'");
}

// A device or FIFO chosen as a project, settings or update file would be read
// forever (or wait for a writer): it is refused unread, and a settings file of
// that kind leaves every value at its default.
TEST(IniFile, NoRegularFileIsRefusedUnread) {
    telvari::test::TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(path);
        try {
            ReadFileContents(path);
            ADD_FAILURE() << "not refused";
        } catch (const EISPException& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". It is not a regular file");
        }
        EXPECT_TRUE(TIniFile::ReadFrom(path).Sections().empty());
    }
}

// One key set in place: the value the reader takes for it changes and every other
// byte stays, line ends, blanks, comments and all; a key or section the file
// lacks joins where the reader finds it, in the file's own line ends.
TEST(IniFile, OneValueIsSetInPlace) {
    struct TCase {
        const char* Name;
        std::string Before;
        std::string After;
    } cases[] = {
        {"LF file with a comment and a blank line",
         "; made by hand\n[CONFIG]\nDEVICE=ATmega328\n\nSERIALNUMBER=64\n; end\n",
         "; made by hand\n[CONFIG]\nDEVICE=ATmega328\n\nSERIALNUMBER=65\n; end\n"},
        {"blanks and quotes around the value", "[CONFIG]\r\n  SERIALNUMBER =  \"64\"  \r\nX=1\r\n",
         "[CONFIG]\r\n  SERIALNUMBER =  65  \r\nX=1\r\n"},
        {"empty value", "[CONFIG]\nSERIALNUMBER=\nX=1\n", "[CONFIG]\nSERIALNUMBER=65\nX=1\n"},
        {"names in other case", "[config]\r\nSerialNumber=64\r\n", "[config]\r\nSerialNumber=65\r\n"},
        {"the first of two equal keys", "[CONFIG]\nSERIALNUMBER=64\nSERIALNUMBER=9\n",
         "[CONFIG]\nSERIALNUMBER=65\nSERIALNUMBER=9\n"},
        {"the key in the section's second block",
         "[CONFIG]\nA=1\n[PROJECT]\nSERIALNUMBER=7\n[CONFIG]\nSERIALNUMBER=64\n",
         "[CONFIG]\nA=1\n[PROJECT]\nSERIALNUMBER=7\n[CONFIG]\nSERIALNUMBER=65\n"},
        {"lines the reader passes over",
         "SERIALNUMBER=1\n[CONFIG\nSERIALNUMBER=2\n[CONFIG]\n;SERIALNUMBER=3\nSERIALNUMBER=64\n",
         "SERIALNUMBER=1\n[CONFIG\nSERIALNUMBER=2\n[CONFIG]\n;SERIALNUMBER=3\nSERIALNUMBER=65\n"},
        {"byte-order mark and CR line ends", "\xEF\xBB\xBF[CONFIG]\rSERIALNUMBER=64\r",
         "\xEF\xBB\xBF[CONFIG]\rSERIALNUMBER=65\r"},
        {"key missing: after the first block's last pair", "[CONFIG]\nA=1\n\n; notes\n[X]\nB=2\n[CONFIG]\nC=3\n",
         "[CONFIG]\nA=1\nSERIALNUMBER=65\n\n; notes\n[X]\nB=2\n[CONFIG]\nC=3\n"},
        {"key missing in an empty section", "[CONFIG]\r\n[X]\r\n", "[CONFIG]\r\nSERIALNUMBER=65\r\n[X]\r\n"},
        {"key missing, no final line break", "[CONFIG]\nA=1", "[CONFIG]\nA=1\nSERIALNUMBER=65"},
        {"section missing", "[X]\nB=2\n", "[X]\nB=2\n[CONFIG]\nSERIALNUMBER=65\n"},
        {"section missing, no final line break", "[X]\r\nB=2", "[X]\r\nB=2\r\n[CONFIG]\r\nSERIALNUMBER=65\r\n"},
        {"empty file", "", "[CONFIG]\r\nSERIALNUMBER=65\r\n"},
    };
    telvari::test::TempDir dir;
    const std::string path = dir.File("board.prj");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        telvari::test::WriteBytes(path, c.Before);
        TIniFile::WriteValueInPlace(path, c.Before, "CONFIG", "SERIALNUMBER", "65");
        EXPECT_EQ(telvari::test::ReadBytes(path), c.After);
    }

    // A value the reader would not take back as it stands is refused, the file untouched.
    telvari::test::WriteBytes(path, "[CONFIG]\nSERIALNUMBER=64\n");
    EXPECT_THROW(TIniFile::WriteValueInPlace(path, "[CONFIG]\nSERIALNUMBER=64\n", "CONFIG", "SERIALNUMBER", "6\n5"),
                 EISPException);
    EXPECT_EQ(telvari::test::ReadBytes(path), "[CONFIG]\nSERIALNUMBER=64\n");
}
