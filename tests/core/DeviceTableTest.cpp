#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/FuseChoiceLists.h"
#include "core/FuseInfo.h"
#include "core/UserRow.h"

using namespace telvari;

namespace {

const TDeviceOptions* Selectable(const TDevice& device) {
    return device.Options.back().ModeMask != 0 ? &device.Options.back() : nullptr;
}

bool IsUpdi(const TDeviceOptions& record) { return (record.ModeMask & ModeUpdi) != 0; }

std::string FeatureText(const TDeviceFeatures& features) {
    std::string text = "{";
    for (unsigned e = 0; e < TDeviceFeatures::Size; ++e) {
        if (!features.Contains(e)) continue;
        if (text.size() > 1) text += ", ";
        text += std::to_string(e);
    }
    return text + "}";
}

std::string DelayText(const TTimings& t) {
    return std::to_string(t.EraseDelay) + "/" + std::to_string(t.FlashDelay) + "/" + std::to_string(t.EepromDelay) +
           " ms";
}

std::string FuseText(const std::string& label, const TFuseOptions& fuse, const std::string& standardWrite,
                     const std::string& standardRead) {
    std::string text = "; " + label + " \"" + fuse.WriteLayout + "\"";
    if (fuse.ReadLayout != fuse.WriteLayout) text += " (read \"" + fuse.ReadLayout + "\")";
    text += ", default \"" + fuse.Default + "\"";
    if (fuse.WriteCommand != standardWrite || fuse.ReadCommand != standardRead)
        text += ", instructions \"" + fuse.WriteCommand + "\" / \"" + fuse.ReadCommand + "\"";
    return text;
}

std::string NoPollText(const TNoPollValues& values) {
    std::ostringstream text;
    text << std::uppercase << std::hex;
    for (unsigned v = 0; v < 256; ++v)
        if (values.test(v)) text << (text.tellp() == 0 ? "{0x" : ", 0x") << v;
    return text.str() + "}";
}

const char* EditorName(TFuseEditorKind kind) {
    switch (kind) {
        case TFuseEditorKind::BaseFuseForm: return "TBaseFuseForm";
        case TFuseEditorKind::Atmega128f: return "Tatmega128f";
        case TFuseEditorKind::F8535tiny22: return "Tf8535tiny22";
        case TFuseEditorKind::Ftiny1011: return "Tftiny1011";
        case TFuseEditorKind::Ftiny2: return "Tftiny2";
        case TFuseEditorKind::Fmega103: return "Tfmega103";
        case TFuseEditorKind::Fmega83163: return "Tfmega83163";
        case TFuseEditorKind::UpdiFusesForm: return "TUpdiFusesForm";
    }
    return "?";
}

// A whole device as one line of text, every field and record in a fixed order.
std::string Describe(const TDevice& d) {
    std::string text = d.Name + (d.Signatures.size() == 1 ? ": signature " : ": signatures ");
    for (std::size_t i = 0; i < d.Signatures.size(); ++i) text += (i ? ", " : "") + d.Signatures[i];
    text += "; mask " + std::to_string(d.ModeMask) + "; Flash " + std::to_string(d.FlashSize) + ", EEPROM " +
            std::to_string(d.EepromSize) + " bytes; pages " + std::to_string(d.FlashPageSize) + "/" +
            std::to_string(d.EepromPageSize) + "; " + std::to_string(d.CalibrationBytes) +
            (d.CalibrationBytes == 1 ? " calibration byte" : " calibration bytes");
    for (const TDeviceOptions& r : d.Options) {
        text += "; record mask " + std::to_string(r.ModeMask);
        if (r.ModeMask == 0) {
            text += " (delays only): delays " + DelayText(r.Timings);
            continue;
        }
        text += ": features " + FeatureText(r.Features) + "; delays " + DelayText(r.Timings);
        if (IsUpdi(r)) {
            text += "; UPDI defaults FUSE02 " + r.LowFuse->WriteCommand + ", FUSE05 " + r.LowFuse->ReadCommand +
                    ", FUSE06 " + r.LowFuse->Default;
        } else {
            if (r.LowFuse) text += FuseText("low", *r.LowFuse, "ACA0XX??", "5000XX??");
            if (r.ExtFuse) text += FuseText("extended", *r.ExtFuse, "ACA4XX??", "5008XX??");
            if (r.HighFuse) text += FuseText("high", *r.HighFuse, "ACA8XX??", "5808XX??");
            if (r.LockBits) text += FuseText("lock", *r.LockBits, "ACFFXX??", "5800XX??");
        }
        if (r.NoPollValues.any()) text += "; no-poll " + NoPollText(r.NoPollValues);
    }
    std::vector<std::string> lists;
    if (!d.BootSizeHelp.empty()) lists.push_back("`BootSizeHelp`");
    if (!d.ClockHelp.empty()) lists.push_back("`ClockHelp`");
    if (!d.BodLevelHelp.empty()) lists.push_back("`BodLevelHelp`");
    if (!d.UlpOscHelp.empty()) lists.push_back("`UlpOscHelp`");
    for (std::size_t i = 0; i < lists.size(); ++i) text += (i ? ", " : "; choice lists ") + lists[i];
    return text + "; classic editor `" + EditorName(d.FuseEditor) + "`";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 2;
    }
}

std::string Code(const std::string& line) { return line.substr(0, line.find(" : ")); }

std::set<std::string> DevicesWhere(const std::function<bool(const TDevice&)>& test) {
    std::set<std::string> names;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (test(list.GetItem(i))) names.insert(list.GetItem(i).Name);
    return names;
}

std::set<std::string> WithFeature(unsigned element) {
    return DevicesWhere([element](const TDevice& d) {
        const TDeviceOptions* r = Selectable(d);
        return r != nullptr && r->Features.Contains(element);
    });
}

}  // namespace

TEST(DeviceTable, HoldsTheBuiltInDevicesInListOrder) {
    const TDeviceList& list = DeviceList();
    ASSERT_EQ(list.Count(), 199u);
    EXPECT_EQ(list.GetItem(0).Name, "ATtiny12");
    EXPECT_EQ(list.GetItem(107).Name, "ATmega3208");
    EXPECT_EQ(list.GetItem(198).Name, "AVR16EB32");

    std::size_t records = 0, signatures = 0;
    std::set<std::string> distinctSignatures, names;
    std::set<std::uint64_t> featureSets;
    std::vector<std::string> twoRecords;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& d = list.GetItem(i);
        names.insert(d.Name);
        records += d.Options.size();
        signatures += d.Signatures.size();
        distinctSignatures.insert(d.Signatures.begin(), d.Signatures.end());
        if (d.Options.size() == 2) {
            twoRecords.push_back(d.Name);
            EXPECT_EQ(d.Options.front().ModeMask, 0) << d.Name;
        }
        if (const TDeviceOptions* r = Selectable(d)) featureSets.insert(r->Features.Bits());
        for (const std::string& s : d.Signatures) {
            EXPECT_EQ(s.size(), 6u) << d.Name;
            EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos) << d.Name;
        }
    }
    EXPECT_EQ(names.size(), 199u);
    EXPECT_EQ(records, 206u);
    EXPECT_EQ(signatures, 221u);
    EXPECT_EQ(distinctSignatures.size(), 218u);
    EXPECT_EQ(featureSets.size(), 32u);
    EXPECT_EQ(twoRecords, (std::vector<std::string>{"ATtiny12", "ATtiny15", "ATtiny22", "AT90S2323", "AT90S2343",
                                                    "AT90S2333", "AT90S4433"}));
}

TEST(DeviceTable, OffersEachKindItsDevicesAndDefault) {
    struct Case {
        std::uint16_t mask;
        std::size_t names;
        const char* first;
    };
    for (const Case& c : {Case{ModeIsp, 97, "ATtiny12"}, Case{ModeUpdi, 92, "ATmega3208"},
                          Case{ModeJtag, 37, "ATmega32"}, Case{ModeTpi, 8, "ATtiny104"},
                          Case{ModeUpdater, 7, "AT90S1200"}}) {
        const std::vector<std::string> names = DeviceList().NamesForMode(c.mask);
        EXPECT_EQ(names.size(), c.names) << c.mask;
        EXPECT_EQ(std::count(names.begin(), names.end(), "ATtiny28"), 0) << c.mask;
        ASSERT_NE(DeviceList().FirstForMode(c.mask), nullptr);
        EXPECT_EQ(DeviceList().FirstForMode(c.mask)->Name, c.first);
        // A device a kind offers always has a record for that kind.
        for (const std::string& name : names)
            EXPECT_NE(DeviceList().FindByName(name)->OptionsForMode(c.mask), nullptr) << name;
    }
    const std::vector<std::string> jtag = DeviceList().NamesForMode(ModeJtag);
    EXPECT_NE(std::find(jtag.begin(), jtag.end(), "ATmega406"), jtag.end());
    EXPECT_FALSE(DeviceList().Exists("ATmega406", ModeIsp));
}

TEST(DeviceTable, EntriesMatchTheirFullDescriptions) {
    const std::vector<std::string> expected = {
    "ATmega328: signatures 1E950F, 1E9514; mask 86; Flash 32768, EEPROM 1024 bytes; pages 128/4; "
    "1 calibration byte; record mask 86: features {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 19, 20}; "
    "delays 9/5/9 ms; low \"efSRFCBA\", default \"01100010\"; "
    "extended \"111111hg\" (read \"xxxxx1hg\"), default \"11111111\"; "
    "high \"DkK+QPON\", default \"11011001\"; lock \"11YXWVUT\" (read \"xxYXWVUT\"), default \"11111111\"; "
    "no-poll {0x7F, 0x80}; choice lists `BootSizeHelp`, `ClockHelp`, `BodLevelHelp`; "
    "classic editor `Tatmega128f`",
    "ATmega2560: signature 1E9801; mask 71; Flash 262144, EEPROM 4096 bytes; pages 256/8; "
    "1 calibration byte; "
    "record mask 71: features {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 13, 14, 19, 20}; delays 9/5/9 ms; "
    "low \"efSRFCBA\", default \"01100010\"; extended \"111111hg\", default \"11111111\"; "
    "high \"GZK+QPON\", default \"10011001\"; lock \"11YXWVUT\" (read \"xxYXWVUT\"), default \"11111111\"; "
    "no-poll {0x7F, 0x80}; choice lists `BootSizeHelp`, `ClockHelp`, `BodLevelHelp`; "
    "classic editor `Tatmega128f`",
    "ATmega406: signature 1E9507; mask 1; Flash 40960, EEPROM 512 bytes; pages 128/0; "
    "1 calibration byte; record mask 1: features {0, 1, 2, 3, 4, 5, 6, 8, 11}; delays 9/5/9 ms; "
    "low \"+QPONSRA\", default \"11001101\"; extended \"\", default \"\"; "
    "high \"111111GZ\", default \"11111110\"; lock \"11YXWVUT\" (read \"xxYXWVUT\"), default \"11111111\"; "
    "no-poll {0x7F, 0x80}; choice lists `BootSizeHelp`, `ClockHelp`; classic editor `Tatmega128f`",
    "ATtiny10: signature 1E9003; mask 1024; Flash 1024, EEPROM 0 bytes; pages 2/0; "
    "1 calibration byte; record mask 1024: features {0, 1, 2, 3, 4, 5, 8, 15, 20, 43}; "
    "delays 9/5/9 ms; low \"11111f+D\", default \"11111111\", instructions \"ACA8XX??\" / \"5808XX??\"; "
    "lock \"111111UT\", default \"11111111\"; classic editor `Tatmega128f`",
    "ATmega4809: signature 1E9651; mask 256; Flash 49152, EEPROM 256 bytes; pages 128/64; "
    "0 calibration bytes; record mask 768: features {1, 2, 27, 28, 30, 31, 32}; delays 9/5/9 ms; "
    "UPDI defaults FUSE02 02, FUSE05 F6, FUSE06 07; classic editor `TBaseFuseForm`",
    "ATtiny202: signature 1E9123; mask 256; Flash 2048, EEPROM 64 bytes; pages 64/32; "
    "0 calibration bytes; record mask 768: features {1, 2, 27, 28}; delays 9/5/9 ms; "
    "UPDI defaults FUSE02 02, FUSE05 C4, FUSE06 07; classic editor `TBaseFuseForm`",
    "ATtiny412: signature 1E9223; mask 256; Flash 4096, EEPROM 128 bytes; pages 64/32; "
    "0 calibration bytes; record mask 768: features {1, 2, 27, 28, 36}; delays 9/5/9 ms; "
    "UPDI defaults FUSE02 02, FUSE05 F6, FUSE06 07; classic editor `TBaseFuseForm`",
    "ATtiny3227: signature 1E9526; mask 256; Flash 32768, EEPROM 256 bytes; pages 128/64; "
    "0 calibration bytes; record mask 768: features {1, 2, 27, 28, 29, 30, 33, 37}; "
    "delays 9/5/9 ms; UPDI defaults FUSE02 7E, FUSE05 F6, FUSE06 FF; "
    "classic editor `TBaseFuseForm`",
    "AVR128DA48: signature 1E9708; mask 256; Flash 131072, EEPROM 512 bytes; pages 512/32; "
    "0 calibration bytes; record mask 768: features {1, 2, 27, 28, 30, 35}; delays 9/5/9 ms; "
    "UPDI defaults FUSE02 00, FUSE05 C0, FUSE06 00; classic editor `TBaseFuseForm`",
    "AVR128DB48: signature 1E970C; mask 256; Flash 131072, EEPROM 512 bytes; pages 512/32; "
    "0 calibration bytes; record mask 768: features {1, 2, 27, 28, 30, 31, 35, 38}; "
    "delays 9/5/9 ms; UPDI defaults FUSE02 00, FUSE05 C0, FUSE06 08; "
    "classic editor `TBaseFuseForm`",
    "AVR64DD32: signature 1E961A; mask 256; Flash 65536, EEPROM 256 bytes; pages 512/32; "
    "0 calibration bytes; record mask 768: features {1, 2, 27, 28, 30, 31, 35, 38, 39, 44}; "
    "delays 9/5/9 ms; UPDI defaults FUSE02 00, FUSE05 D0, FUSE06 08; "
    "classic editor `TBaseFuseForm`",
    "AVR64EA48: signature 1E961E; mask 256; Flash 65536, EEPROM 512 bytes; pages 128/8; "
    "0 calibration bytes; record mask 768: features {1, 2, 27, 28, 30, 31, 35, 39, 40, 41, 42}; "
    "delays 9/5/9 ms; UPDI defaults FUSE02 00, FUSE05 D0, FUSE06 07; "
    "classic editor `TBaseFuseForm`",
    "AVR16EB32: signature 1E943E; mask 256; Flash 16384, EEPROM 512 bytes; pages 64/8; "
    "0 calibration bytes; "
    "record mask 768: features {1, 2, 27, 28, 30, 31, 35, 39, 40, 41, 45, 46}; delays 9/5/9 ms; "
    "UPDI defaults FUSE02 00, FUSE05 D0, FUSE06 07; classic editor `TBaseFuseForm`",
    "BRIMOTM162: signature 1E9404; mask 86; Flash 16384, EEPROM 512 bytes; pages 128/4; "
    "1 calibration byte; record mask 70: features {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 19, 20}; "
    "delays 9/5/9 ms; low \"efSRFCBA\", default \"01100010\"; "
    "extended \"111dihg1\" (read \"xxxdihgx\"), default \"11111111\"; "
    "high \"GZK+QPON\", default \"10011001\"; lock \"11YXWVUT\" (read \"xxYXWVUT\"), default \"11111111\"; "
    "no-poll {0x7F, 0x80}; choice lists `BootSizeHelp`, `ClockHelp`, `BodLevelHelp`; "
    "classic editor `Tatmega128f`",
    "BRIMOT8515: signature 1E9301; mask 30; Flash 8192, EEPROM 512 bytes; pages 0/0; "
    "0 calibration bytes; record mask 30: features {0, 4, 5}; delays 18/9/9 ms; "
    "lock \"11111UT1\" (read \"xxxxxxxx\"), default \"11111111\", instructions \"AC??XXXX\" / \"58XXXX??\"; "
    "no-poll {0x7F, 0x80}; classic editor `TBaseFuseForm`",
    "ATmega324: signatures 1E9515, 1E9508, 1E9511; mask 71; Flash 32768, EEPROM 1024 bytes; "
    "pages 128/4; 1 calibration byte; "
    "record mask 71: features {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 14, 19, 20}; delays 9/5/9 ms; "
    "low \"efSRFCBA\", default \"01100010\"; extended \"111111hg\", default \"11111111\"; "
    "high \"GZK+QPON\", default \"10011001\"; lock \"11YXWVUT\" (read \"xxYXWVUT\"), default \"11111111\"; "
    "no-poll {0x7F, 0x80}; choice lists `BootSizeHelp`, `ClockHelp`, `BodLevelHelp`; "
    "classic editor `Tatmega128f`",
    "ATmega103: signatures 1E9701, 1E0101; mask 86; Flash 131072, EEPROM 4096 bytes; "
    "pages 256/0; 0 calibration bytes; record mask 86: features {0, 1, 2, 3, 4, 5, 8, 10, 21}; "
    "delays 112/56/10 ms; "
    "low \"1011Q1SR\" (read \"xxKxQxSR\"), default \"10111111\", instructions \"AC??XXXX\" / \"50XXXX??\"; "
    "lock \"11111UT1\" (read \"xxxxxUTx\"), default \"11111111\", instructions \"AC??XXXX\" / \"58XXXX??\"; "
    "no-poll {0x7F, 0x80, 0xFF}; classic editor `Tfmega103`",
    "ATtiny12: signature 1E9005; mask 86; Flash 1024, EEPROM 64 bytes; pages 0/0; "
    "1 calibration byte; record mask 0 (delays only): delays 7/4/7 ms; "
    "record mask 86: features {0, 1, 2, 4, 5, 6, 7, 21}; delays 50/5/5 ms; "
    "low \"IHKDFCBA\", default \"01010010\"; "
    "lock \"11111UT1\", default \"11111111\", instructions \"AC??XXXX\" / \"58XXXX??\"; "
    "no-poll {0x7F, 0x80}; choice lists `ClockHelp`; classic editor `Tftiny1011`",
    "AT90S2333: signature 1E9105; mask 20; Flash 2048, EEPROM 128 bytes; pages 1/0; "
    "0 calibration bytes; record mask 0 (delays only): delays 50/5/5 ms; "
    "record mask 22: features {0, 1, 2, 3, 4, 5}; delays 18/9/9 ms; "
    "low \"101IHCBA\" (read \"xxxIHCBA\"), default \"10111010\", instructions \"AC??XXXX\" / \"50XXXX??\"; "
    "lock \"11111UT1\" (read \"xxxxxUTx\"), default \"11111111\", instructions \"AC??XXXX\" / \"58XXXX??\"; "
    "no-poll {0x7F, 0x80}; choice lists `ClockHelp`; classic editor `Tftiny2`",
    "ATtiny28: signature 1E9107; mask 0; Flash 2048, EEPROM 0 bytes; pages 0/0; "
    "1 calibration byte; record mask 0 (delays only): delays 50/5/5 ms; "
    "classic editor `Tftiny1011`",
    "AT90S1200: signature 1E9001; mask 30; Flash 1024, EEPROM 64 bytes; pages 1/0; "
    "0 calibration bytes; record mask 30: features {4, 21}; delays 19/9/9 ms; "
    "lock \"11111UT1\" (read \"xxxxxxxx\"), default \"11111111\", instructions \"AC??XXXX\" / \"58XXXX??\"; "
    "classic editor `TBaseFuseForm`",
    };
    for (const std::string& entry : expected) {
        const std::string name = entry.substr(0, entry.find(':'));
        const TDevice* device = DeviceList().FindByName(name);
        ASSERT_NE(device, nullptr) << name;
        EXPECT_EQ(Describe(*device), entry);
    }
}

TEST(DeviceTable, UsesEachChipsOwnSignatureAndSizes) {
    const TDeviceList& list = DeviceList();
    EXPECT_EQ(list.FindByName("ATtiny804")->GetSignatureText(), "1E9325");
    EXPECT_EQ(list.FindByName("ATmega32U2")->GetSignatureText(), "1E958A");
    EXPECT_EQ(list.FindByName("ATtiny13")->EepromSize, 64);
    EXPECT_EQ(list.FindByName("ATmega8U2")->EepromSize, 512);
    EXPECT_EQ(list.FindByName("ATmega8U2")->FlashPageSize, 128);
    EXPECT_EQ(list.FindByName("ATmega406")->FlashPageSize, 128);

    std::map<std::string, std::vector<std::string>> owners;
    for (std::size_t i = 0; i < list.Count(); ++i)
        for (const std::string& s : list.GetItem(i).Signatures) owners[s].push_back(list.GetItem(i).Name);
    std::map<std::string, std::vector<std::string>> shared;
    for (const auto& [signature, devices] : owners)
        if (devices.size() > 1) shared[signature] = devices;
    EXPECT_EQ(shared, (std::map<std::string, std::vector<std::string>>{
                          {"1E9103", {"ATtiny22", "AT90S2343"}},
                          {"1E9301", {"AT90S8515", "BRIMOT8515"}},
                          {"1E9404", {"ATmega162", "BRIMOTM162"}}}));
}

TEST(DeviceTable, DeviceDelaysComeFromTheFirstRecord) {
    struct Case {
        const char* name;
        int erase, flash, eeprom;
    };
    for (const Case& c : {Case{"ATtiny12", 7, 4, 7}, Case{"ATtiny15", 9, 5, 9}, Case{"AT90S2333", 50, 5, 5},
                          Case{"ATtiny28", 50, 5, 5}, Case{"ATmega103", 112, 56, 10}, Case{"ATmega328", 9, 5, 9}}) {
        const TDevice* d = DeviceList().FindByName(c.name);
        EXPECT_EQ(d->EraseDelay, c.erase) << c.name;
        EXPECT_EQ(d->FlashDelay, c.flash) << c.name;
        EXPECT_EQ(d->EepromDelay, c.eeprom) << c.name;
    }
    const TTimings& selectable = DeviceList().FindByName("ATtiny12")->OptionsForMode(ModeIsp)->Timings;
    EXPECT_EQ(DelayText(selectable), "50/5/5 ms");
}

TEST(DeviceTable, EveryClassicFuseDescriptionIsWellFormed) {
    auto checkLayout = [](const std::string& layout, const std::string& where) {
        ASSERT_EQ(layout.size(), 8u) << where;
        for (char c : layout)
            EXPECT_TRUE(c == '0' || c == '1' || FindFuseInfo(c) != nullptr) << where << " '" << c << "'";
    };
    auto checkCommand = [](const std::string& pattern, const std::string& where) {
        ASSERT_EQ(pattern.size(), 8u) << where;
        int dataFields = 0;
        for (std::size_t i = 0; i < 8; i += 2) {
            const std::string pair = pattern.substr(i, 2);
            if (pair == "??") {
                ++dataFields;
            } else if (pair != "XX") {
                EXPECT_EQ(pair.find_first_not_of("0123456789ABCDEF"), std::string::npos) << where;
            }
        }
        EXPECT_EQ(dataFields, 1) << where;
    };
    int checked = 0;
    for (std::size_t i = 0; i < DeviceList().Count(); ++i) {
        const TDevice& d = DeviceList().GetItem(i);
        const TDeviceOptions* r = Selectable(d);
        if (r == nullptr) continue;
        if (IsUpdi(*r)) {
            ASSERT_TRUE(r->LowFuse.has_value()) << d.Name;
            EXPECT_EQ(r->LowFuse->WriteLayout, "00") << d.Name;
            EXPECT_EQ(r->LowFuse->ReadLayout, "00") << d.Name;
            EXPECT_FALSE(r->LockBits || r->ExtFuse || r->HighFuse) << d.Name;
            continue;
        }
        EXPECT_TRUE(r->LockBits.has_value()) << d.Name;
        const std::pair<const char*, const TFuseOptions*> fuses[] = {
            {"low", r->LowFuse ? &*r->LowFuse : nullptr},
            {"lock", r->LockBits ? &*r->LockBits : nullptr},
            {"extended", r->ExtFuse ? &*r->ExtFuse : nullptr},
            {"high", r->HighFuse ? &*r->HighFuse : nullptr}};
        for (const auto& [label, fuse] : fuses) {
            if (fuse == nullptr) continue;
            const std::string where = d.Name + " " + label;
            if (fuse->WriteLayout.empty() && d.Name == "ATmega406") continue;
            checkLayout(fuse->WriteLayout, where + " write layout");
            checkLayout(fuse->ReadLayout, where + " read layout");
            checkCommand(fuse->WriteCommand, where + " write instruction");
            checkCommand(fuse->ReadCommand, where + " read instruction");
            EXPECT_EQ(fuse->Default.size(), 8u) << where;
            EXPECT_EQ(fuse->Default.find_first_not_of("01"), std::string::npos) << where;
            ++checked;
        }
        // The commands offer the high fuse by its feature, so the two must agree.
        EXPECT_EQ(r->HighFuse.has_value(), r->Features.Contains(11)) << d.Name;
    }
    EXPECT_GT(checked, 300);
}

// A '1' in a write layout is a bit the chip keeps unprogrammed; a default that
// programs it would be written as it stands by "Program Fuses" after "Defaults".
TEST(DeviceTable, NoFactoryDefaultProgramsABitItsLayoutFixesAtOne) {
    int checked = 0;
    for (std::size_t i = 0; i < DeviceList().Count(); ++i) {
        const TDevice& d = DeviceList().GetItem(i);
        for (const TDeviceOptions& r : d.Options) {
            if (r.ModeMask == 0 || IsUpdi(r)) continue;
            const std::pair<const char*, const TFuseOptions*> fuses[] = {
                {"low", r.LowFuse ? &*r.LowFuse : nullptr},
                {"lock", r.LockBits ? &*r.LockBits : nullptr},
                {"extended", r.ExtFuse ? &*r.ExtFuse : nullptr},
                {"high", r.HighFuse ? &*r.HighFuse : nullptr}};
            for (const auto& [label, fuse] : fuses) {
                if (fuse == nullptr || fuse->WriteLayout.size() != fuse->Default.size()) continue;
                for (std::size_t bit = 0; bit < fuse->WriteLayout.size(); ++bit) {
                    if (fuse->WriteLayout[bit] != '1') continue;
                    EXPECT_EQ(fuse->Default[bit], '1') << d.Name << " " << label << " \"" << fuse->WriteLayout
                                                       << "\" default \"" << fuse->Default << "\"";
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 300);
}

// Factory values of the datasheets where the table once had others.
TEST(DeviceTable, FactoryDefaultsAreTheDatasheetValues) {
    struct Case {
        const char* Device;
        const char* Byte;
        const char* Default;
    };
    for (const Case& c : {Case{"ATmega163", "low", "11110010"}, Case{"ATmega323", "low", "11110010"},
                          Case{"ATmega163", "high", "11111111"}, Case{"ATtiny2313", "low", "01100100"},
                          Case{"ATtiny4313", "low", "01100100"}, Case{"ATtiny828", "low", "01101110"},
                          Case{"ATtiny48", "low", "01101110"}, Case{"ATmega328", "low", "01100010"}}) {
        const TDeviceOptions* r = DeviceList().FindByName(c.Device)->OptionsForMode(ModeIsp);
        const TFuseOptions& fuse = std::string(c.Byte) == "low" ? *r->LowFuse : *r->HighFuse;
        EXPECT_EQ(fuse.Default, c.Default) << c.Device << " " << c.Byte;
    }
}

TEST(DeviceTable, UserRowSizeIsTheFamilysRow) {
    struct Case {
        const char* Device;
        std::uint32_t Size;
    };
    for (const Case& c : {Case{"ATtiny3224", 32}, Case{"ATtiny3226", 32}, Case{"ATtiny3227", 32},
                          Case{"ATtiny1624", 32}, Case{"ATtiny424", 32}, Case{"ATmega4809", 64},
                          Case{"AVR128DA48", 32}, Case{"AVR64DD32", 32}, Case{"AVR64EA48", 64},
                          Case{"AVR16EB32", 64}})
        EXPECT_EQ(UserRowSize(*DeviceList().FindByName(c.Device)), c.Size) << c.Device;
    EXPECT_EQ(DeviceList().FindByName("ATtiny3224")->EepromPageSize, 64);
}

// A byte read back holds what was written when every bit the write layout names
// reads as written where the read layout shows it; the bits a read leaves
// undefined, and fixed ones, say nothing.
TEST(DeviceTable, AReadBackHoldsTheWrittenByteInTheBitsBothLayoutsName) {
    enum class Byte { Ext, Lock };
    struct Case {
        const char* Device;
        Byte Which;
        std::uint8_t Written;
        std::uint8_t Read;
        bool Holds;
    };
    const Case cases[] = {
        // "111dihg1" read as "xxxdihgx": the undefined bits differ, the named ones agree.
        {"ATmega162", Byte::Ext, 0xFF, 0x1E, true},
        {"ATmega162", Byte::Ext, 0xFF, 0xFC, false},
        // "111111hg" read as "xxxxx1hg".
        {"ATmega328", Byte::Ext, 0xFE, 0x06, true},
        {"ATmega328", Byte::Ext, 0xFE, 0xFF, false},
        {"ATmega640", Byte::Ext, 0xFD, 0xFD, true},
        {"ATmega640", Byte::Ext, 0xFD, 0xFF, false},
        // In these extended fuses 'x' names BODACT0 in both layouts.
        {"ATtiny1634", Byte::Ext, 0xFD, 0xFF, false},
        {"ATtiny841", Byte::Ext, 0xFD, 0xFD, true},
        // Lock bits 1 and 2 ("111111UT") read among bits the read leaves undefined.
        {"ATmega48/P/A/PA", Byte::Lock, 0xFC, 0x3C, true},
        {"ATmega48/P/A/PA", Byte::Lock, 0xFC, 0xFE, false},
        // The oldest parts read lock bit 1 in bit 7 and lock bit 2 in bit 6
        // ("TUxxxxxx"): "No further writes" programs lock bit 1 alone.
        {"AT90S2323", Byte::Lock, 0xFD, 0x7F, true},
        {"AT90S2323", Byte::Lock, 0xFD, 0xBF, false},
        // Nothing reads the lock bits of these ("xxxxxxxx").
        {"AT90S1200", Byte::Lock, 0xF9, 0xFF, true},
    };
    for (const Case& c : cases) {
        const TDeviceOptions& options = *DeviceList().FindByName(c.Device)->OptionsForMode(ModeIsp);
        const TFuseOptions& byte = c.Which == Byte::Ext ? static_cast<const TFuseOptions&>(*options.ExtFuse)
                                                        : static_cast<const TFuseOptions&>(*options.LockBits);
        EXPECT_EQ(byte.ReadBackHolds(c.Written, c.Read), c.Holds)
            << c.Device << " written " << int{c.Written} << " read " << int{c.Read};
    }
}

TEST(DeviceTable, FeatureElementsSitOnTheirFamilies) {
    using Names = std::set<std::string>;
    EXPECT_EQ(WithFeature(21), (Names{"AT90S1200", "AT90S2313", "AT90S2323", "AT90S2343", "AT90S4414", "AT90S4433",
                                      "AT90S8515", "AT90S8535", "ATtiny12", "ATtiny15", "ATtiny22", "ATmega103"}));
    EXPECT_EQ(WithFeature(15), (Names{"ATtiny26", "ATmega8", "ATmega16", "ATmega32", "ATmega64", "ATmega128",
                                      "ATmega8515", "ATmega8535", "ATtiny104", "ATtiny102", "ATtiny4", "ATtiny5",
                                      "ATtiny9", "ATtiny10", "ATtiny20", "ATtiny40"}));
    EXPECT_EQ(WithFeature(13), (Names{"ATmega2560", "ATmega2561"}));
    EXPECT_EQ(WithFeature(18), (Names{"ATmega16"}));
    EXPECT_EQ(WithFeature(14).size(), 37u);
    EXPECT_EQ(WithFeature(27).size(), 92u);
    EXPECT_EQ(WithFeature(43).size(), 8u);
    EXPECT_EQ(WithFeature(46), (Names{"AVR16EB14", "AVR16EB20", "AVR16EB28", "AVR16EB32"}));
    EXPECT_EQ(WithFeature(3), DevicesWhere([](const TDevice& d) {
                  const TDeviceOptions* r = Selectable(d);
                  return r != nullptr && !IsUpdi(*r) && r->LockBits &&
                         !Names{"ATtiny12", "ATtiny15", "AT90S1200", "AT90S2313", "AT90S4414", "AT90S8515",
                                "BRIMOT8515"}
                              .contains(d.Name);
              }));
    for (unsigned unused : {12u, 16u, 17u, 22u, 23u, 24u, 25u, 26u, 34u, 47u})
        EXPECT_TRUE(WithFeature(unused).empty()) << unused;
}

TEST(DeviceTable, NoPollValuesBelongToTheClassicDevices) {
    int standard = 0;
    for (std::size_t i = 0; i < DeviceList().Count(); ++i) {
        const TDevice& d = DeviceList().GetItem(i);
        for (const TDeviceOptions& r : d.Options) {
            const bool classic = r.ModeMask != 0 && (r.ModeMask & (ModeUpdi | ModeTpi)) == 0;
            if (NoPollText(r.NoPollValues) == "{0x7F, 0x80}") ++standard;
            else if (d.Name == "ATmega103" && r.ModeMask != 0)
                EXPECT_EQ(NoPollText(r.NoPollValues), "{0x7F, 0x80, 0xFF}");
            else
                EXPECT_TRUE(r.NoPollValues.none() && (!classic || d.Name == "AT90S1200")) << d.Name;
        }
    }
    EXPECT_EQ(standard, 96);
}

TEST(DeviceTable, NamesTheClassicEditorOfEachDevice) {
    std::map<TFuseEditorKind, int> counts;
    for (std::size_t i = 0; i < DeviceList().Count(); ++i) {
        const TDevice& d = DeviceList().GetItem(i);
        ++counts[d.FuseEditor];
        EXPECT_EQ(d.UpdiFuseEditor, TFuseEditorKind::UpdiFusesForm) << d.Name;
    }
    EXPECT_EQ(counts, (std::map<TFuseEditorKind, int>{{TFuseEditorKind::Ftiny1011, 3},
                                                       {TFuseEditorKind::F8535tiny22, 4},
                                                       {TFuseEditorKind::Atmega128f, 89},
                                                       {TFuseEditorKind::BaseFuseForm, 97},
                                                       {TFuseEditorKind::Ftiny2, 2},
                                                       {TFuseEditorKind::Fmega103, 1},
                                                       {TFuseEditorKind::Fmega83163, 3}}));
}

TEST(FuseChoiceLists, ReachTheirDevices) {
    const auto carrying = [](std::string TDevice::*field) {
        return DevicesWhere([field](const TDevice& d) { return !(d.*field).empty(); }).size();
    };
    EXPECT_EQ(carrying(&TDevice::BootSizeHelp), 60u);
    EXPECT_EQ(carrying(&TDevice::BodLevelHelp), 74u);
    EXPECT_EQ(carrying(&TDevice::ClockHelp), 88u);
    EXPECT_EQ(DevicesWhere([](const TDevice& d) { return !d.UlpOscHelp.empty(); }),
              (std::set<std::string>{"ATtiny441", "ATtiny841"}));
    std::set<std::string> clockLists;
    for (const TChoiceList& list : FuseChoiceLists())
        if (list.Kind == TChoiceListKind::Clock) clockLists.insert(std::string(list.Text));
    EXPECT_EQ(clockLists.size(), 36u);
    EXPECT_TRUE(DeviceList().FindByName("ATtiny13")->BootSizeHelp.empty());
}

TEST(FuseChoiceLists, CodesFollowTheOrderTheEditorsDecode) {
    for (const TChoiceList& list : FuseChoiceLists()) {
        const std::vector<std::string> lines = Lines(std::string(list.Text));
        const std::size_t width = Code(lines.front()).size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string code = Code(lines[i]);
            ASSERT_EQ(code.size(), width) << lines[i];
            ASSERT_EQ(code.find_first_not_of("01"), std::string::npos) << lines[i];
            const unsigned value = std::stoul(code, nullptr, 2);
            if (list.Kind == TChoiceListKind::Clock) {
                if (i > 0) {
                    EXPECT_GT(value, std::stoul(Code(lines[i - 1]), nullptr, 2)) << lines[i];
                }
            } else {
                // The first line is all ones and each further line counts one down.
                EXPECT_EQ(value, (1u << width) - 1 - i) << lines[i];
            }
        }
    }
}

TEST(FuseChoiceLists, KeepTheirTextsVerbatim) {
    const TDeviceList& list = DeviceList();
    const std::vector<std::string> mega328 = Lines(list.FindByName("ATmega328")->ClockHelp);
    ASSERT_EQ(mega328.size(), 15u);
    EXPECT_EQ(mega328[1], "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz");
    EXPECT_EQ(Lines(list.FindByName("ATtiny15")->ClockHelp).back(),
              "11 : Startup time BOD disabled 2.7v=18 CK+32us, 5.0v=18 CK+8us - BOD enabled 2.7v=18 CK+128us, "
              "5.0v=18 CK+32us");
    EXPECT_EQ(list.FindByName("ATmega406")->ClockHelp, "0 : 32kHz Crystal Oscillator\r\n1 : Calibrated Fast RC Oscillator");
    EXPECT_EQ(Lines(list.FindByName("ATmega16M1")->BodLevelHelp)[4], "011 : 4.4V");
    EXPECT_EQ(Lines(list.FindByName("ATmega6490")->ClockHelp)[6], "1010 : External Cryatal/Ceramic Resonator 0.9 - 3.0 MHz");
    EXPECT_EQ(Lines(list.FindByName("AT90PWM316")->ClockHelp)[2], "0010 : Calibrated Internal RC Ocillator 7.3 - 8.1 MHz");
    EXPECT_EQ(Lines(list.FindByName("ATmega323")->ClockHelp)[2], "0010 : Internal RC Oscillator,Slowly Rising Power");
    EXPECT_EQ(Lines(list.FindByName("ATtiny20")->BodLevelHelp)[0], "111 : BOD Disabled");
    EXPECT_EQ(list.FindByName("ATmega8")->BootSizeHelp,
              "11 : 128 Words - 4 Pages\r\n10 : 256 Words - 8 Pages\r\n01 : 512 Words - 16 Pages\r\n"
              "00 : 1024 Words - 32 Pages");
}

TEST(FuseInfo, LegendNamesEveryLetterOnce) {
    const TFuseInfoList& legend = FuseInfoList();
    std::set<char> letters;
    for (const TFuseInfo& info : legend) {
        letters.insert(info.Letter);
        EXPECT_FALSE(info.Name.empty()) << info.Letter;
        EXPECT_FALSE(info.Description.empty()) << info.Letter;
    }
    EXPECT_EQ(letters.size(), 70u);
    EXPECT_EQ(legend.front().Name, "CKSEL0");
    EXPECT_EQ(legend.back().Name, "CFD");
    EXPECT_EQ(FindFuseInfo('x')->Name, "BODACT0");
    EXPECT_EQ(FindFuseInfo('K')->Description, "Used to enable disable the In-System Programming capability.");
    EXPECT_EQ(FindFuseInfo('E'), nullptr);
    EXPECT_EQ(FindFuseInfo('q'), nullptr);
}
