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

#include "core/AvrLibcFuses.h"
#include "core/Device.h"
#include "core/FuseInfo.h"
#include "core/TextHelpers.h"
#include "core/UpdiFuseValues.h"

using namespace telvari;
using namespace telvari::test;

// The factory bytes and fuse-bit names of every classic device against the io
// headers of avr-libc, which the build machines install with the toolchain.

namespace {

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

std::string Hex(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Where the table keeps a factory byte other than avr-libc's: device, byte, ours, avr-libc's.
// Each line names the reason; avrdude.conf (upstream src/avrdude.conf.in, initval) is the
// second reference where it has the part.
const std::set<std::string> KeptValues = {
    // The oldest chips take their fuse bits in the write instruction's second byte;
    // the table holds that byte, whose other bits the instruction fixes.
    "ATtiny22 L BF DF", "AT90S2323 L BF FF", "AT90S2343 L BF FF", "AT90S8535 L BF FF", "ATmega103 L BF C1",
    // The chip has two fuse bytes (avrdude.conf knows no extended one); the table's
    // extended object is never used, the device lacking the extended-fuse feature.
    "ATtiny13 E FF -",
    // avr-libc gives 0xFF for want of a value; avrdude.conf's 0xDA has the table's CKSEL 010
    // and BOD bits, its SPIEN being a bit the write instruction fixes.
    "AT90S4433 L BA FF",
    // avr-libc programs BODEN; the chip and avrdude.conf have E1.
    "ATmega8535 L E1 C1",
    // avr-libc programs JTAGEN and SPIEN, bits the table's layout fixes or does not carry;
    // avrdude.conf has no ATmega323.
    "ATmega323 H FF 9F",
    // SPIEN (bit 5) is fixed in the layout; the clock bits agree (internal RC, 0010).
    "ATmega163 L F2 D2",
    // The data sheet ships the chip at 8 MHz (CKSEL 0100) divided by 8, the 1 MHz that
    // avrdude.conf itself gives as the part's factory clock; 0x62, which avr-libc and
    // avrdude.conf's initval share, would be the 4 MHz oscillator.
    "ATtiny4313 L 64 62",
    // Data sheet and avrdude.conf: the clock select has two bits; bits 3 and 2 read 1 (6E).
    "ATtiny48 L 6E 62", "ATtiny88 L 6E 62",
    // The P headers differ from avr-libc's own headers of the same family and from
    // avrdude.conf, which have the table's 62 and 99.
    "ATmega164 L 62 42", "ATmega644 L 62 42", "ATmega1284 L 62 42", "ATmega1284 H 99 9D",
    // Data sheet and avrdude.conf: the high byte of the JTAG family, 99.
    "ATmega32U4 H 99 DD",
    // avrdude.conf has the table's bytes (62, FF) and not avr-libc's.
    "ATmega128RFA1 L 62 42", "ATmega16M1 L 62 41", "ATmega16M1 E FF F9", "ATmega32M1 L 62 41", "ATmega32M1 E FF F9",
    "ATmega32C1 L 62 41", "ATmega32C1 E FF F9", "ATmega64M1 L 62 41", "ATmega64M1 E FF F9",
    "ATmega64C1 L 62 41", "ATmega64C1 E FF F9",
    // Data sheet and avrdude.conf: 5E and F4, where avr-libc has 41 and FF.
    "ATmega8U2 L 5E 41", "ATmega8U2 E F4 FF", "ATmega16U2 L 5E 41", "ATmega16U2 E F4 FF",
    "ATmega32U2 L 5E 41", "ATmega32U2 E F4 FF",
    // avr-libc (41, 51) and avrdude.conf (52) disagree with each other and with the table.
    "ATmega16U4 L 62 41", "ATmega32U4 L 62 51",
    // Data sheet: HWBE programmed (F3); avr-libc has FF, avrdude.conf FB.
    "ATmega16U4 E F3 FF", "ATmega32U4 E F3 FF",
    // avrdude.conf has no ATmega32U6: no second reference.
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

// avrdude.conf (upstream src/avrdude.conf.in) for the bytes avr-libc has no default for:
// initval, and the bitmask of the bits that mean something.
struct TDeviceFileByte {
    const char* Device;
    char Byte;
    std::uint8_t Value;
    std::uint8_t Mask;
};
const TDeviceFileByte ClassicDeviceFile[] = {
    {"ATmega328PB", 'L', 0x62, 0xFF}, {"ATmega328PB", 'H', 0xD9, 0xFF}, {"ATmega328PB", 'E', 0xF7, 0x0F},
    {"ATmega324PB", 'L', 0x62, 0xFF}, {"ATmega324PB", 'H', 0x99, 0xFF}, {"ATmega324PB", 'E', 0x07, 0x0F},
    // The configuration byte of the TPI chips.
    {"ATtiny4", 'L', 0xFF, 0x07},     {"ATtiny5", 'L', 0xFF, 0x07},     {"ATtiny9", 'L', 0xFF, 0x07},
    {"ATtiny10", 'L', 0xFF, 0x07},    {"ATtiny20", 'L', 0xFF, 0x77},    {"ATtiny40", 'L', 0xFF, 0x77},
    {"ATtiny102", 'L', 0xFF, 0x0F},   {"ATtiny104", 'L', 0xFF, 0x0F},
};

// The UPDI families as the maker's part numbers name them, with avrdude.conf's OSCCFG,
// SYSCFG0 and SYSCFG1 (FUSE2, FUSE5, FUSE6) and their bitmasks. The AVR DA and DB data
// sheets give the same factory values: SYSCFG0 0xC0 (PF6 an input) on both, SYSCFG1 0x00
// on DA and 0x08 on DB, whose supply configuration 0 is reserved.
struct TUpdiFamily {
    const char* Pattern;
    std::uint8_t Fuse2, Mask2, Fuse5, Mask5, Fuse6, Mask6;
};
const TUpdiFamily UpdiFamilies[] = {
    {R"(ATtiny\d+[01][2467])", 0x7E, 0x83, 0xF6, 0xCD, 0xFF, 0x07},  // tinyAVR 0/1
    {R"(ATtiny\d+2[467])", 0x7E, 0x83, 0xF6, 0xDD, 0xFF, 0x07},  // tinyAVR 2
    {R"(ATmega\d+0[89])", 0x7E, 0x83, 0xF6, 0xC9, 0xFF, 0x07},  // megaAVR 0
    {R"(AVR\d+DA\d+)", 0x00, 0x07, 0xC0, 0xED, 0x00, 0x07},  // AVR DA
    {R"(AVR\d+DB\d+)", 0x00, 0x07, 0xC0, 0xED, 0x08, 0x1F},  // AVR DB
    {R"(AVR\d+DD\d+)", 0x00, 0x07, 0xD0, 0xF9, 0x08, 0x1F},  // AVR DD
    {R"(AVR\d+E[AB]\d+)", 0x00, 0x08, 0xD0, 0xF9, 0x07, 0x07},  // AVR EA/EB
};

// Notes "<device> <byte> ours theirs" where the bits the mask names differ.
void CompareMasked(std::set<std::string>& differences, const std::string& at, std::uint8_t ours,
                   std::uint8_t theirs, std::uint8_t mask) {
    if ((ours & mask) != (theirs & mask)) differences.insert(at + " " + Hex(ours) + " " + Hex(theirs));
}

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

TEST(FactoryFuses, BytesAvrLibcLacksMatchAvrdudeConf) {
    std::set<std::string> differences;
    for (const TDeviceFileByte& b : ClassicDeviceFile) {
        const TDevice* device = DeviceList().FindByName(b.Device);
        ASSERT_NE(device, nullptr) << b.Device;
        const TDeviceOptions& record = device->Options.back();
        const std::map<char, const TFuseOptions*> bytes = {
            {'L', record.LowFuse ? &*record.LowFuse : nullptr},
            {'H', record.HighFuse ? &*record.HighFuse : nullptr},
            {'E', record.ExtFuse ? &*record.ExtFuse : nullptr}};
        const TFuseOptions* fuse = bytes.at(b.Byte);
        ASSERT_NE(fuse, nullptr) << b.Device << " " << b.Byte;
        CompareMasked(differences, std::string(b.Device) + " " + b.Byte, BinStrToByte(fuse->Default), b.Value,
                      b.Mask);
    }
    EXPECT_EQ(differences, std::set<std::string>{});
}

TEST(FactoryFuses, UpdiDefaultsMatchAvrdudeConfAndTheDataSheets) {
    std::set<std::string> differences;
    int compared = 0;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        const TDeviceOptions* record = device.OptionsForMode(ModeUpdi);
        if (record == nullptr) continue;
        std::vector<const TUpdiFamily*> families;
        for (const TUpdiFamily& family : UpdiFamilies)
            if (std::regex_match(device.Name, std::regex(family.Pattern))) families.push_back(&family);
        ASSERT_EQ(families.size(), 1u) << device.Name;
        const TUpdiFamily& f = *families.front();
        ASSERT_TRUE(record->LowFuse.has_value()) << device.Name;
        const TFuseOptions& defaults = *record->LowFuse;
        CompareMasked(differences, device.Name + " FUSE2", HexPairToByte(defaults.WriteCommand), f.Fuse2, f.Mask2);
        CompareMasked(differences, device.Name + " FUSE5", HexPairToByte(defaults.ReadCommand), f.Fuse5, f.Mask5);
        CompareMasked(differences, device.Name + " FUSE6", HexPairToByte(defaults.Default), f.Fuse6, f.Mask6);
        ++compared;
    }
    EXPECT_EQ(differences, std::set<std::string>{});
    EXPECT_EQ(compared, 92);
}

// The bits of each UPDI fuse a written byte is compared in after the write: those
// avrdude.conf's bitmask names (FUSE2, FUSE5, FUSE6; the other fuses it gives whole
// or not at all). FUSE4 is TCD0CFG in avr-libc 2.2's FUSE_t of the devices below,
// and compared where the fuse editor offers it.
TEST(FactoryFuses, UpdiReadBackComparesTheBitsAvrdudeConfNames) {
    const std::set<std::string> tcd0cfg = {
        "ATtiny202",  "ATtiny204",  "ATtiny402",  "ATtiny404",  "ATtiny406",  "ATtiny212",  "ATtiny214",
        "ATtiny412",  "ATtiny414",  "ATtiny416",  "ATtiny417",  "ATtiny814",  "ATtiny816",  "ATtiny817",
        "ATtiny1614", "ATtiny1616", "ATtiny1617", "ATtiny3216", "ATtiny3217"};
    // avr-libc names TCD0CFG, the editor keeps FUSE4 reserved: written, not compared.
    const std::set<std::string> fuse4Reserved = {"ATtiny204", "ATtiny404", "ATtiny406"};
    constexpr unsigned FeatureFuse4Reserved = 30;
    std::set<std::string> differences;
    int compared = 0;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        if (device.OptionsForMode(ModeUpdi) == nullptr) continue;
        const TUpdiFamily* family = nullptr;
        for (const TUpdiFamily& f : UpdiFamilies)
            if (std::regex_match(device.Name, std::regex(f.Pattern))) family = &f;
        ASSERT_NE(family, nullptr) << device.Name;
        const bool fuse4 = tcd0cfg.contains(device.Name) && !fuse4Reserved.contains(device.Name);
        EXPECT_EQ(fuse4, !device.HasFeature(ModeUpdi, FeatureFuse4Reserved)) << device.Name;
        const TUpdiFuseBits expected = {0xFF, 0xFF, family->Mask2, 0x00, fuse4 ? std::uint8_t{0xFF} : std::uint8_t{0},
                                        family->Mask5, family->Mask6, 0xFF, 0xFF, 0x00, 0xFF};
        const TUpdiFuseBits& bits = UpdiFuseBits(device);
        for (std::size_t fuse = 0; fuse < UpdiFuseCount; ++fuse)
            CompareMasked(differences, device.Name + " FUSE" + std::to_string(fuse), bits[fuse], expected[fuse], 0xFF);
        ++compared;
    }
    EXPECT_EQ(differences, std::set<std::string>{});
    EXPECT_EQ(compared, 92);
}
