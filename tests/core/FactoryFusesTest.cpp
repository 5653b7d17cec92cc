#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/FuseInfo.h"
#include "core/TextHelpers.h"

using namespace telvari;

// The factory bytes and fuse-bit names of every classic device against the io
// headers of avr-libc, which the build machines install with the toolchain.

namespace {

const std::filesystem::path AvrInclude = "/usr/lib/avr/include/avr";

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One fuse byte as an avr-libc header describes it.
struct TLibcFuse {
    std::uint8_t Default = 0xFF;
    std::map<int, std::string> BitNames;
};

// 'L', 'H' and 'E'; a header with one fuse byte calls its default FUSE_DEFAULT.
using TLibcFuses = std::map<char, TLibcFuse>;

// The header io.h includes for an MCU name (upper case, as in __AVR_ATMEGA8U2__).
std::map<std::string, std::string> HeadersByMcu() {
    std::map<std::string, std::string> headers;
    const std::string io = ReadText(AvrInclude / "io.h");
    const std::regex branch(R"(#(?:el)?if\s+([^\n]*)\n#\s*include <avr/(\w+\.h)>)");
    const std::regex mcu(R"(__AVR_(\w+)__)");
    for (std::sregex_iterator b(io.begin(), io.end(), branch), end; b != end; ++b) {
        const std::string condition = (*b)[1];
        for (std::sregex_iterator m(condition.begin(), condition.end(), mcu); m != end; ++m) {
            std::string name = (*m)[1];
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            headers.emplace(name, (*b)[2]);
        }
    }
    return headers;
}

// The bits named since the previous default belong to the byte whose default follows.
TLibcFuses ParseFuses(const std::string& header) {
    TLibcFuses fuses;
    std::map<std::string, int> named;
    const std::regex bit(R"(#define\s+FUSE_(\w+)\s+(?:\(unsigned char\))?~_BV\((\d)\))");
    const std::regex byteDefault(R"(#define\s+(L|H|E|)FUSE_DEFAULT\s+(.*))");
    const std::regex term(R"(FUSE_(\w+))");
    std::istringstream lines(ReadText(AvrInclude / header));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, bit) && m.position(0) == 0) {
            named[m[1]] = std::stoi(m[2]);
            continue;
        }
        if (!std::regex_search(line, m, byteDefault) || m.position(0) != 0) continue;
        TLibcFuse fuse;
        std::string expression = m[2].str().substr(0, m[2].str().find("/*"));
        bool anyTerm = false;
        for (std::sregex_iterator t(expression.begin(), expression.end(), term), end; t != end; ++t) {
            fuse.Default &= static_cast<std::uint8_t>(~(1u << named.at((*t)[1])));
            anyTerm = true;
        }
        if (!anyTerm) {
            std::erase_if(expression, [](char c) { return c == '(' || c == ')' || std::isspace(c); });
            fuse.Default = static_cast<std::uint8_t>(std::stoul(expression, nullptr, 0));
        }
        for (const auto& [name, position] : named) fuse.BitNames[position] = name;
        fuses[m[1].str().empty() ? 'L' : m[1].str()[0]] = fuse;
        named.clear();
    }
    return fuses;
}

// avr-libc's names where the legend uses another for the same bit.
std::string LegendName(const std::string& libcName) {
    static const std::map<std::string, std::string> aliases = {
        {"RSTDSBL", "RSTDISBL"}, {"SELFPRGEN", "SPMEN"},  {"PSCRB", "PCCRB"},
        {"PSCRVA", "PCCRVA"},    {"PSCRVB", "PCCRVB"}};
    const auto alias = aliases.find(libcName);
    return alias != aliases.end() ? alias->second : libcName;
}

bool SameBit(const std::string& legendName, const std::string& libcName) {
    // Some headers name the combined start-up and clock field bit by bit.
    if (libcName.starts_with("SUT_CKSEL"))
        return legendName.starts_with("CKSEL") || legendName.starts_with("SUT");
    return legendName == LegendName(libcName);
}

// The avr-libc MCU of a table entry that covers several chips: the chip of its first signature.
std::string McuOf(const std::string& device) {
    static const std::map<std::string, std::string> mcus = {
        {"ATmega48/P/A/PA", "ATmega48"},   {"ATmega88/P/A/PA", "ATmega88"}, {"ATmega168/A/P/PA", "ATmega168"},
        {"ATmega328", "ATmega328P"},       {"BRIMOTM162", "ATmega162"},     {"BRIMOT8515", "AT90S8515"},
        {"AT90PWM2/3", "AT90PWM2"},        {"ATmega164", "ATmega164P"},     {"ATmega324", "ATmega324A"},
        {"ATmega644", "ATmega644P"},       {"ATmega1284", "ATmega1284P"}};
    const auto mcu = mcus.find(device);
    std::string name = mcu != mcus.end() ? mcu->second : device;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string Hex(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Where the table keeps a factory byte other than avr-libc's: device, byte, ours, avr-libc's.
// Each line names the reason.
const std::set<std::string> KeptValues = {
    // The oldest chips take their fuse bits in the write instruction's second byte;
    // the table holds that byte, whose other bits the instruction fixes.
    "ATtiny22 L BF DF", "AT90S2323 L BF FF", "AT90S2343 L BF FF", "AT90S8535 L BF FF", "ATmega103 L BF C1",
    // avr-libc gives no extended default; the datasheet's is FF.
    "ATtiny13 E FF -",
    // avr-libc gives 0xFF for want of a value; the chip ships with CKSEL 010.
    "AT90S4433 L BA FF",
    // avr-libc programs BODEN; the chip and avrdude.conf have E1.
    "ATmega8535 L E1 C1",
    // avr-libc programs JTAGEN and SPIEN, bits the table's layout fixes or does not carry.
    "ATmega323 H FF 9F",
    // Datasheet values: internal RC at 1 MHz and boot size 00 (F2 / F9).
    "ATmega163 L F2 D2", "ATmega163 H F9 FF",
    // Datasheet: internal 8 MHz with CKDIV8 (64), as ATtiny2313.
    "ATtiny4313 L 64 62",
    // Datasheet: the clock select has two bits; bits 3 and 2 are unused and read 1 (6E).
    "ATtiny48 L 6E 62", "ATtiny88 L 6E 62",
    // The P headers differ from avr-libc's own headers of the same family (62) and,
    // for the ATmega1284, from avrdude.conf (62, 99).
    "ATmega164 L 62 42", "ATmega644 L 62 42", "ATmega1284 L 62 42", "ATmega1284 H 99 9D",
    // Datasheet: the high byte of the JTAG family, 99.
    "ATmega32U4 H 99 DD",
    // Not confirmed by a second reference; left as the table has them.
    "ATmega128RFA1 L 62 42", "AT90PWM2/3 E FF F9", "AT90PWM316 E FF F9", "ATmega16M1 L 62 41", "ATmega16M1 E FF F9",
    "ATmega32M1 L 62 41", "ATmega32M1 E FF F9", "ATmega32C1 L 62 41", "ATmega32C1 E FF F9",
    "ATmega64M1 L 62 41", "ATmega64M1 E FF F9", "ATmega64C1 L 62 41", "ATmega64C1 E FF F9",
    "ATmega16U4 L 62 41", "ATmega32U4 L 62 51",
    // avr-libc's U2 bytes disagree with the datasheet (5E, F4); the U4 extended byte is F3 there.
    "ATmega8U2 L 5E 41", "ATmega8U2 E F4 FF", "ATmega16U2 L 5E 41", "ATmega16U2 E F4 FF",
    "ATmega32U2 L 5E 41", "ATmega32U2 E F4 FF", "ATmega16U4 E F3 FF", "ATmega32U4 E F3 FF",
    "ATmega32U6 L 5E 41", "ATmega32U6 E F3 FF",
};

// Where a layout letter names another bit than avr-libc: device, byte, bit, legend name, avr-libc's.
const std::set<std::string> KeptNames = {
    // avr-libc calls the one clock bit CKSEL.
    "ATtiny22 L 0 RCEN CKSEL", "ATmega406 L 0 CKSEL0 CKSEL",
    // The 8535's start-up bit sits in bit 0 of the instruction byte.
    "AT90S8535 L 0 FSTRT -",
    // The instruction byte of the ATmega103 carries SUT and EESAVE; avr-libc gives it the layout of a later chip.
    "ATmega103 L 0 SUT0 CKSEL0", "ATmega103 L 1 SUT1 CKSEL1", "ATmega103 L 3 EESAVE CKSEL3",
    // The ATmega161 editor uses these letters for its start-up and reserved bits.
    "ATmega161 L 4 BODLEVEL SUT", "ATmega161 L 3 BODEN -",
    // The ATmega169 datasheet has RSTDISBL in bit 0 of the extended byte; avr-libc leaves it out.
    "ATmega169 E 0 RSTDISBL -",
};

}  // namespace

TEST(FactoryFuses, MatchAvrLibcOrAreKeptForTheirReason) {
    ASSERT_TRUE(std::filesystem::exists(AvrInclude / "io.h")) << "avr-libc is not installed";
    const std::map<std::string, std::string> headers = HeadersByMcu();
    // Devices avr-libc cannot speak for: no header, or a header without defaults.
    const std::set<std::string> unreferenced = {"ATmega328PB", "ATmega324PB", "ATtiny104", "ATtiny102",
                                                "AT90S2333",   "ATtiny4",     "ATtiny5",   "ATtiny9",
                                                "ATtiny10",    "ATtiny20",    "ATtiny40"};
    std::set<std::string> values, names, missing;
    int compared = 0;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        const TDeviceOptions* record = device.Options.back().ModeMask != 0 ? &device.Options.back() : nullptr;
        if (record == nullptr || (record->ModeMask & ModeUpdi) != 0) continue;
        const std::pair<char, const TFuseOptions*> bytes[] = {
            {'L', record->LowFuse ? &*record->LowFuse : nullptr},
            {'H', record->HighFuse ? &*record->HighFuse : nullptr},
            {'E', record->ExtFuse ? &*record->ExtFuse : nullptr}};
        if (!record->LowFuse && !record->HighFuse) continue;
        const auto header = headers.find(McuOf(device.Name));
        const TLibcFuses libc = header != headers.end() ? ParseFuses(header->second) : TLibcFuses{};
        if (libc.empty()) {
            missing.insert(device.Name);
            continue;
        }
        for (const auto& [byte, fuse] : bytes) {
            if (fuse == nullptr || fuse->Default.empty()) continue;
            const std::string at = device.Name + " " + byte;
            const auto theirs = libc.find(byte);
            const std::uint8_t ours = BinStrToByte(fuse->Default);
            if (theirs == libc.end()) {
                values.insert(at + " " + Hex(ours) + " -");
                continue;
            }
            if (ours != theirs->second.Default)
                values.insert(at + " " + Hex(ours) + " " + Hex(theirs->second.Default));
            const std::string& layout = fuse->WriteLayout;
            for (int bit = 0; bit < 8; ++bit) {
                const char letter = layout[7 - bit];
                if (letter == '0' || letter == '1') continue;
                const auto name = theirs->second.BitNames.find(bit);
                const std::string libcName = name != theirs->second.BitNames.end() ? name->second : "-";
                const std::string legendName(FindFuseInfo(letter)->Name);
                if (!SameBit(legendName, libcName))
                    names.insert(at + " " + std::to_string(bit) + " " + legendName + " " + libcName);
            }
            ++compared;
        }
    }
    EXPECT_EQ(values, KeptValues);
    EXPECT_EQ(names, KeptNames);
    EXPECT_EQ(missing, unreferenced);
    EXPECT_GT(compared, 200);
}
