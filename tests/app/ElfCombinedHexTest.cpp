#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CombinedHex.h"
#include "core/FileLoader.h"
#include "core/SrecCat.h"
#include "core/TempDir.h"
#include "core/TextFile.h"

namespace telvari {
namespace {

THexList Image(std::uint32_t size, std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> bytes) {
    THexList image;
    image.SetSize(size);
    for (const auto& [address, value] : bytes) image.SetValue(address, value);
    return image;
}

// The lines as a file, each ended by CR LF, as the memory sections hold them.
std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

TCombinedSplit Read(const test::TempDir& dir, const std::vector<std::string>& lines) {
    const std::string path = dir.File("combined.hex");
    test::WriteBytes(path, Text(lines));
    return ReadCombinedHex(path);
}

std::vector<std::string> Records(const THexList& image) {
    std::vector<std::string> lines;
    HexListToIntelHex(image, lines);
    return lines;
}

TEST(ElfCombinedHexTest, RecordsEndAtTheLastByteOfEachLine) {
    struct Case {
        const char* name;
        THexList image;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"empty", Image(64, {}), {}},
        {"first byte only", Image(64, {{0, 0x12}}), {":0100000012ED"}},
        {"inner 0xFF kept, trailing dropped", Image(64, {{0, 0x01}, {2, 0x02}}), {":03000000 01FF02FB"}},
        {"empty lines give no record", Image(64, {{0x30, 0xAA}}), {":01003000AA25"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        for (std::string line : c.expected) {
            std::erase(line, ' ');
            expected.push_back(line);
        }
        EXPECT_EQ(Records(c.image), expected) << c.name;
    }
}

TEST(ElfCombinedHexTest, SecondSixtyFourKiBHasItsOwnAddressRecord) {
    const THexList image = Image(0x20000, {{0x1FFF0, 0x5A}});
    EXPECT_EQ(Records(image), (std::vector<std::string>{":020000040000FA", ":020000040001F9", ":01FFF0005AB6"}));
}

TEST(ElfCombinedHexTest, CombinedFileSplitsBackIntoItsSections) {
    const THexList flash = Image(0x8000, {{0, 0x0C}, {1, 0x94}});
    const THexList eeprom = Image(1024, {{5, 0x42}});
    const THexList noUserRow;
    TCombinedContent content{&flash, &eeprom, &noUserRow, {0xE2, 0xD9, 0xFF}, {0xFF}, {0x0F, 0x95, 0x1E}};
    const auto lines = CombinedHexLines(content);
    // The single-byte sections keep their 0xFF bytes, as avr-objcopy writes them.
    EXPECT_EQ(lines, (std::vector<std::string>{":020000000C945E", ":02000004008179", ":06000000FFFFFFFFFF42BD",
                                               ":02000004008278", ":03000000E2D9FF43", ":02000004008377",
                                               ":01000000FF00", ":02000004008476", ":030000000F951E3B",
                                               ":00000001FF"}));

    const test::TempDir dir;
    const TCombinedSplit split = Read(dir, lines);
    EXPECT_EQ(split.Flash, ":020000000C945E\r\n");
    EXPECT_EQ(split.EEPROM, ":06000000FFFFFFFFFF42BD\r\n");
    EXPECT_TRUE(split.UserRow.empty());
    ASSERT_TRUE(split.Fuses && split.Lock && split.Signature);
    EXPECT_EQ(split.Fuses->Count(), 3);
    EXPECT_EQ(split.Fuses->Byte(2), 0xFF);
    EXPECT_EQ(split.Lock->Byte(0), 0xFF);
    EXPECT_EQ(split.Signature->Byte(0), 0x0F);
    EXPECT_EQ(split.Signature->Byte(2), 0x1E);
}

// Earlier versions cut a section's record at its last byte other than 0xFF and
// wrote a section of nothing but 0xFF as its marker alone.
TEST(ElfCombinedHexTest, BytesPastTheRecordOfASectionAreErased) {
    const struct {
        const char* Record;
        int Count;
        std::vector<int> Bytes;  // offsets 0 to 3
    } cases[] = {
        {":03000000E2D9FF43", 3, {0xE2, 0xD9, 0xFF, 0xFF}},
        {":01000000E21D", 1, {0xE2, 0xFF, 0xFF, 0xFF}},
        {"", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        // A record shorter than its length field, and one whose length is no number.
        {":02000000E2", 2, {0xE2, -1, 0xFF, 0xFF}},
        {":G1000000E21D", -1, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        const TByteSection section{c.Record};
        EXPECT_EQ(section.Count(), c.Count) << c.Record;
        for (std::size_t i = 0; i < c.Bytes.size(); ++i) EXPECT_EQ(section.Byte(i), c.Bytes[i]) << c.Record << " @" << i;
    }
}

TEST(ElfCombinedHexTest, SectionWithoutDataDoesNotSwallowTheNextMarker) {
    // All fuses unprogrammed: earlier versions left the fuse section empty.
    const test::TempDir dir;
    const TCombinedSplit split = Read(dir, {":02000004008278", ":02000004008377", ":01000000C53A", ":02000004008674",
                                            ":0100000011EE", ":00000001FF", ":020000040001F9"});
    ASSERT_TRUE(split.Fuses);
    EXPECT_EQ(split.Fuses->Count(), 0);
    ASSERT_TRUE(split.Lock);
    EXPECT_EQ(split.Lock->Record, ":01000000C53A");
    EXPECT_FALSE(split.Signature);
    EXPECT_EQ(split.BootRow, ":0100000011EE\r\n");
    EXPECT_TRUE(split.Flash.empty());
}

TEST(ElfCombinedHexTest, SectionsMayComeInAnyOrder) {
    const test::TempDir dir;
    const TCombinedSplit split = Read(dir, {":02000004008179", ":0100000011EE", ":02000004008575", ":0100000022DD",
                                            ":02000004008179", ":0100010033CB"});
    EXPECT_EQ(split.EEPROM, ":0100000011EE\r\n:0100010033CB\r\n");
    EXPECT_EQ(split.UserRow, ":0100000022DD\r\n");
}

// The check of a file ends at its end record whatever the case of its digits
// and whatever address it names, as srec_cat ends it; the sections end there
// too, so that no text past it, which nobody checked, lands in one of them.
TEST(ElfCombinedHexTest, SectionsEndAtTheRecordThatEndsTheCheck) {
    const test::TempDir dir;
    const bool haveSrecCat = test::HaveSrecCat();
    const char* const ends[] = {":00000001FF", ":00000001ff", ":00000001fF", ":0000AB0154"};
    const std::vector<std::string> tails[] = {
        {":02000004008179", "a line of text"},
        {":02000004008278"},
    };
    for (const char* end : ends) {
        for (const auto& tail : tails) {
            std::vector<std::string> lines = {":0100000055AA", end};
            lines.insert(lines.end(), tail.begin(), tail.end());
            SCOPED_TRACE(std::string(end) + " then " + tail.front());
            const TCombinedSplit split = Read(dir, lines);
            EXPECT_EQ(split.Flash, ":0100000055AA\r\n");
            EXPECT_TRUE(split.EEPROM.empty());
            EXPECT_FALSE(split.Fuses || split.Lock || split.Signature);
            if (haveSrecCat) {
                ASSERT_EQ(test::RunSrecCat({dir.File("combined.hex"), "-intel", "-o", dir.File("image.bin"), "-binary"},
                                           dir.File("err"))
                              .exitCode,
                          0);
                EXPECT_EQ(test::ReadBytes(dir.File("image.bin")), "\x55");
            }
        }
        // A record of data past it is a second file joined on: the check names the
        // end record that ends the first.
        try {
            Read(dir, {":0100000055AA", end, ":02000004008179", ":0100000011EE"});
            ADD_FAILURE() << end << ": the file was read";
        } catch (const EFileLoader& e) {
            EXPECT_STREQ(e.what(), "Damaged Intel HEX file: line 4 holds data after the end record in line 2");
        }
    }
    if (!haveSrecCat) GTEST_SKIP() << "srec_cat is not installed: its reading was not compared";
}

// A combined file with every kind of record, in every section: as avr-objcopy
// writes an ATmega328P program with EEPROM, fuses, lock and signature, with a
// second 64 KiB of Flash and the User Row and Boot Row sections of the devices
// that have them.
const std::vector<std::string> EveryRecordKind = {
    ":100000000C9434000C943E000C943E000C943E0082",  // Flash data
    ":020000040001F9",                              // Flash extended linear address
    ":0100000055AA",                                // Flash data above 64 KiB
    ":02000004008179",                              // EEPROM marker
    ":0300000011223397",                            // EEPROM data
    ":02000004008575",                              // User Row marker
    ":02000000445565",                              // User Row data
    ":02000004008278",                              // fuse marker
    ":0300000062D9FFC3",                            // fuses
    ":02000004008377",                              // lock marker
    ":01000000FF00",                                // lock
    ":02000004008476",                              // signature marker
    ":030000000F951E3B",                            // signature
    ":02000004008674",                              // Boot Row marker
    ":010000007788",                                // Boot Row data
    ":00000001FF",                                  // end
};

// Every record of a combined file is checked as a memory file's are, before
// any of it is taken: one changed digit of its data or address, a changed
// checksum, digits that are no hexadecimal digits. srec_cat refuses the same
// files.
TEST(ElfCombinedHexTest, EveryDamagedRecordRefusesTheFile) {
    const test::TempDir dir;
    const std::string path = dir.File("damaged.hex");
    const bool haveSrecCat = test::HaveSrecCat();
    const auto srecCatTakes = [&] {
        return test::RunSrecCat({path, "-intel", "-o", dir.File("out"), "-intel"}, dir.File("err")).exitCode == 0;
    };
    test::WriteBytes(path, Text(EveryRecordKind));
    ASSERT_NO_THROW(ReadCombinedHex(path));
    if (haveSrecCat) {
        ASSERT_TRUE(srecCatTakes());
    }
    const struct {
        const char* Name;
        // The line damaged: the line as it was gives the damaged line.
        std::string (*Damage)(std::string);
        const char* Problem;
    } damages[] = {
        {"the last digit before the checksum changed",
         [](std::string line) {
             // 62 becomes E2 in the fuse record, FF FC in the lock's, an end
             // record a start address record.
             char& digit = line[line.size() - 3];
             digit = digit == '6' ? 'E' : digit == 'F' ? 'C' : digit == '1' ? '3' : digit == '9' ? '8' : '9';
             return line;
         },
         "checksum error in line "},
        {"an address digit changed",
         [](std::string line) {
             line[6] = line[6] == '0' ? '1' : '0';
             return line;
         },
         "checksum error in line "},
        {"the checksum changed",
         [](std::string line) {
             line.back() = line.back() == '0' ? '1' : '0';
             return line;
         },
         "checksum error in line "},
        {"no hexadecimal digits", [](std::string line) { return line.replace(line.size() - 4, 2, "ZZ"); }, ""},
    };
    for (std::size_t at = 0; at < EveryRecordKind.size(); ++at) {
        for (const auto& damage : damages) {
            std::vector<std::string> lines = EveryRecordKind;
            lines[at] = damage.Damage(lines[at]);
            SCOPED_TRACE(lines[at] + ": " + damage.Name);
            test::WriteBytes(path, Text(lines));
            const std::string line = std::to_string(at + 1);
            const std::string expected = "Damaged Intel HEX file: " + (*damage.Problem ? damage.Problem + line
                                                                                        : "line " + line +
                                                                                              " is not a valid record");
            try {
                ReadCombinedHex(path);
                ADD_FAILURE() << "the file was read";
            } catch (const EFileLoader& e) {
                EXPECT_EQ(e.what(), expected);
            }
            if (haveSrecCat) {
                EXPECT_FALSE(srecCatTakes());
            }
        }
    }
    if (!haveSrecCat) GTEST_SKIP() << "srec_cat is not installed: its refusal was not compared";
}

// Only an Intel HEX file, whole and undamaged, is a combined file; a file far
// larger than any is refused unread, and a path that names no regular file is
// never read, nor handed to the converter.
TEST(ElfCombinedHexTest, FilesThatAreNoCombinedFileAreRefused) {
    const test::TempDir dir;
    const std::string path = dir.File("file");
    const std::string joined = Text(EveryRecordKind) + Text(EveryRecordKind);
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Message;  // "%" stands for the path
    } files[] = {
        {"S-records", "S104000012E9\r\nS9030000FC\r\n", "Cannot load \"%\": it is not an Intel HEX file"},
        {"a binary image", std::string("\x0C\x94\x34\x00\x0C\x94", 6),
         "Cannot load \"%\": it is not an Intel HEX file"},
        {"line breaks alone", "\r\n\r\n", "Cannot load \"%\": it is not an Intel HEX file"},
        {"nothing", "", "Cannot load \"%\": it is not an Intel HEX file"},
        {"two combined files joined", joined,
         "Damaged Intel HEX file: line 17 holds data after the end record in line 16"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        test::WriteBytes(path, f.Bytes);
        std::string expected = f.Message;
        if (const auto at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, path);
        try {
            ReadCombinedHex(path);
            ADD_FAILURE() << "the file was read";
        } catch (const EFileLoader& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }

    // Sparse: their size costs neither disk nor time.
    const std::string huge = dir.File("huge.hex");
    test::WriteBytes(huge, Text(EveryRecordKind));
    std::filesystem::resize_file(huge, 3ull << 30);
    EXPECT_THROW(ReadCombinedHex(huge), EFileTooLarge);
    const std::string largeElf = dir.File("large.elf");
    test::WriteBytes(largeElf, "\x7F" "ELF");
    std::filesystem::resize_file(largeElf, MaxElfFileSize + 1);
    EXPECT_THROW(CheckElfFile(largeElf), EFileTooLarge);
    std::filesystem::resize_file(largeElf, MaxElfFileSize);
    EXPECT_NO_THROW(CheckElfFile(largeElf));
    std::filesystem::resize_file(huge, MaxCombinedHexSize + 1);
    EXPECT_THROW(ReadCombinedHex(huge), EFileTooLarge);

    const std::string fifo = dir.File("fifo.elf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(CheckElfFile(fifo), EFileLoader);
    EXPECT_THROW(ReadCombinedHex(fifo), EFileLoader);
    // Left to the converter, which reports it.
    EXPECT_NO_THROW(CheckElfFile(dir.File("missing.elf")));
    EXPECT_THROW(ReadCombinedHex(dir.File("missing.hex")), EISPException);
}

}  // namespace
}  // namespace telvari
