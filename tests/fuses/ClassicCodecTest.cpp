#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceCases.h"
#include "core/FuseInfo.h"
#include "core/TextHelpers.h"
#include "fuses/ClassicFuseModel.h"
#include "fuses/ClassicFuseRules.h"
#include "fuses/FuseBitString.h"

using namespace telvari;
using namespace telvari::test;

namespace {

// A value the template can carry: its fixed digits as the template has them, and
// SPIEN programmed, since no encoding switches serial programming off.
bool FitsTemplate(const std::string& fuseTemplate, const std::string& bits) {
    for (std::size_t i = 0; i < fuseTemplate.size(); ++i) {
        const char t = fuseTemplate[i];
        if ((t == '0' || t == '1') && bits[i] != t) return false;
        if (TFuseByteBits::AlwaysProgrammed(t) && bits[i] != '0') return false;
    }
    return true;
}

bool IsLockMode(const std::string& lockTemplate, const std::string& bits) {
    return DecodeLockMode(lockTemplate, bits).Action == TLockDecode::TAction::Select;
}

TClassicFuse FuseOf(TClassicByte byte) {
    return byte == TClassicByte::Low ? TClassicFuse::Low : byte == TClassicByte::Ext ? TClassicFuse::Ext : TClassicFuse::High;
}

}  // namespace

TEST(ClassicCodec, EveryLetterOfEveryDeviceLayoutHasAControl) {
    const std::vector<TClassicByteCase> cases = ClassicByteCases();
    ASSERT_GT(cases.size(), 300u);
    for (const TClassicByteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string& layout = c.Fuse->WriteLayout;
        ASSERT_EQ(layout.size(), FuseBitCount);
        TClassicFuseModel model;
        const TFuseByteBits* bits = nullptr;
        if (c.Byte == TClassicByte::Lock) {
            model.SetLockBits(layout, c.Fuse->Default);
            bits = &model.LockLetters();
        } else {
            model.SetFuse(FuseOf(c.Byte), layout, c.Fuse->Default);
            bits = &model.Fuse(FuseOf(c.Byte));
            EXPECT_TRUE(IsFuseBitString(model.GetFuse(FuseOf(c.Byte)))) << model.GetFuse(FuseOf(c.Byte));
        }
        for (char letter : layout) {
            if (!IsFuseLetter(letter)) continue;
            EXPECT_NE(FindFuseInfo(letter), nullptr) << letter;
            const bool lockMode = c.Byte == TClassicByte::Lock && (letter == LockLetterLB1 || letter == LockLetterLB2);
            bool shown = false;
            for (const TFuseLetter& l : bits->Letters()) shown = shown || l.Letter == letter;
            EXPECT_NE(shown, lockMode) << letter;
        }
    }
}

TEST(ClassicCodec, EveryValueALayoutCarriesDecodesAndEncodesUnchanged) {
    for (const TClassicByteCase& c : ClassicByteCases()) {
        SCOPED_TRACE(c.Name);
        const std::string& layout = c.Fuse->WriteLayout;
        int carried = 0;
        for (int v = 0; v < 256; ++v) {
            const std::string bits = ByteToBinStr(static_cast<std::uint8_t>(v));
            if (!FitsTemplate(layout, bits)) continue;
            TClassicFuseModel model;
            if (c.Byte == TClassicByte::Lock) {
                if (!IsLockMode(layout, bits)) continue;
                model.SetLockBits(layout, bits);
                EXPECT_EQ(model.GetLockByte(), v) << bits;
            } else {
                model.SetFuse(FuseOf(c.Byte), layout, bits);
                EXPECT_EQ(model.GetFuse(FuseOf(c.Byte)), bits);
            }
            ++carried;
        }
        EXPECT_GT(carried, 0);
    }
}

TEST(ClassicCodec, EncodingKeepsTheTemplatesFixedDigitsAndSpien) {
    TClassicFuseModel model;
    model.SetFuse(TClassicFuse::High, "GZ0!QPON", "11111111");
    EXPECT_EQ(model.GetFuse(TClassicFuse::High), "11011111");
    model.SetFuse(TClassicFuse::Low, "IHKDFCBA", "11111111");
    EXPECT_EQ(model.GetFuse(TClassicFuse::Low), "11011111");
    model.Fuse(TClassicFuse::Low).SetProgrammed('K', false);
    EXPECT_EQ(model.GetFuse(TClassicFuse::Low), "11011111");
}

TEST(ClassicCodec, LockModesEncodeToTheBytesOfEachLayout) {
    struct Case {
        const char* Template;
        std::uint8_t Mode1, Mode2, Mode3;
    };
    for (const Case& c : {Case{"111111UT", 0xFF, 0xFE, 0xFC}, Case{"11YXWVUT", 0xFF, 0xFE, 0xFC},
                          Case{"11111UT1", 0xFF, 0xFD, 0xF9}}) {
        SCOPED_TRACE(c.Template);
        TClassicFuseModel model;
        model.SetLockBits(c.Template, "11111111");
        const std::uint8_t expected[] = {c.Mode1, c.Mode2, c.Mode3};
        for (int mode = 0; mode < 3; ++mode) {
            model.SetLockMode(static_cast<TLockMode>(mode));
            EXPECT_EQ(model.GetLockByte(), expected[mode]);
        }
        model.SetLockMode(std::nullopt);
        EXPECT_EQ(model.GetLockByte(), c.Mode1);
    }
}

TEST(ClassicCodec, LockBitsSelectTheirModeAndLb2AloneKeepsIt) {
    TClassicFuseModel model;
    model.SetLockBits("11111UT1", "11111101");
    EXPECT_EQ(model.LockMode(), TLockMode::NoFurtherWrites);
    model.SetLockBits("11111UT1", "11111001");
    EXPECT_EQ(model.LockMode(), TLockMode::NoFurtherReadsOrWrites);
    model.SetLockBits("11111UT1", "11111011");
    EXPECT_EQ(model.LockMode(), TLockMode::NoFurtherReadsOrWrites);
    model.SetLockBits("11111UT1", "11111111");
    EXPECT_EQ(model.LockMode(), TLockMode::NoProtection);
}

TEST(ClassicCodec, ReadLayoutDecodesOnceAndTheWriteLayoutStays) {
    TClassicFuseModel model;
    model.SetLockBits("11YXWVUT", "11111111");
    model.DecodeLockBitsThrough("xxYXWVUT", "00101100");
    EXPECT_EQ(model.LockTemplate(), "11YXWVUT");
    EXPECT_EQ(model.LockMode(), TLockMode::NoFurtherReadsOrWrites);
    EXPECT_EQ(model.GetLockByte(), 0xEC);

    // Letters the read layout lacks keep what the editor showed.
    model.SetLockBits("11YXWVUT", "11011011");
    model.DecodeLockBitsThrough("111111UT", "11111110");
    EXPECT_EQ(model.LockMode(), TLockMode::NoFurtherWrites);
    EXPECT_EQ(model.GetLockByte(), 0xDA);
}

TEST(ClassicCodec, MalformedBitsOrTemplatesShowEveryBitAsNotSet) {
    struct Case {
        const char* Template;
        const char* Bits;
    };
    for (const Case& c : {Case{"11YXWVUT", ""}, Case{"11YXWVUT", "0000"}, Case{"11YXWVUT", "000000000"},
                          Case{"11YXWVUT", "0000000x"}, Case{"", "00000000"}, Case{"YXWVUT", "00000000"}}) {
        SCOPED_TRACE(std::string(c.Template) + " / " + c.Bits);
        TClassicFuseModel model;
        model.SetLockBits("11YXWVUT", "00000000");
        EXPECT_NO_THROW(model.SetLockBits(c.Template, c.Bits));
        EXPECT_FALSE(model.LockMode().has_value());
        for (const TFuseLetter& letter : model.LockLetters().Letters()) EXPECT_FALSE(letter.Programmed) << letter.Letter;

        EXPECT_NO_THROW(model.SetFuse(TClassicFuse::Low, c.Template, c.Bits));
        for (const TFuseLetter& letter : model.Fuse(TClassicFuse::Low).Letters())
            EXPECT_FALSE(letter.Programmed) << letter.Letter;
    }
}

TEST(ClassicCodec, NoTemplateYetLocksNothing) {
    TClassicFuseModel model;
    EXPECT_EQ(model.GetLockByte(), 0xFF);
    EXPECT_EQ(model.GetFuse(TClassicFuse::Ext), "");
}

TEST(ClassicRules, SummaryNamesMissingBytesNil) {
    const TDevice& at90s1200 = DeviceNamed("AT90S1200");
    TClassicSummary summary = ClassicSummary(ClassicLayouts(at90s1200, ModeIsp), {"", "", "", 0xF9});
    EXPECT_EQ(summary.Low, "Low Fuse: Nil");
    EXPECT_EQ(summary.Ext, "Ext Fuse: Nil");
    EXPECT_EQ(summary.High, "High Fuse: Nil");
    EXPECT_EQ(summary.Lock, "Lock Bits: 0xF9");

    const TDevice& atmega8 = DeviceNamed("ATmega8");
    summary = ClassicSummary(ClassicLayouts(atmega8, ModeIsp), {"11100001", "", "11011001", 0xFF});
    EXPECT_EQ(summary.Low, "Low Fuse: 0xE1");
    EXPECT_EQ(summary.Ext, "Ext Fuse: Nil");
    EXPECT_EQ(summary.High, "High Fuse: 0xD9");
}

TEST(ClassicRules, DefaultsSetEachPresentByteThenTheLock) {
    const TClassicLayouts layouts = ClassicLayouts(DeviceNamed("ATmega328"), ModeIsp);
    const std::vector<TClassicSet> sets = ClassicDefaults(layouts);
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].Byte, TClassicByte::Low);
    EXPECT_EQ(sets[0].Template, "efSRFCBA");
    EXPECT_EQ(sets[0].Bits, "01100010");
    EXPECT_EQ(sets[1].Byte, TClassicByte::Ext);
    EXPECT_EQ(sets[2].Byte, TClassicByte::High);
    EXPECT_EQ(sets[3].Byte, TClassicByte::Lock);
    EXPECT_EQ(sets[3].Template, "11YXWVUT");

    // No options for the kind: only the stand-in lock layout.
    const std::vector<TClassicSet> none = ClassicDefaults(ClassicLayouts(DeviceNamed("ATmega3208"), ModeIsp));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].Template, "11111UT1");
    EXPECT_EQ(none[0].Bits, "11111111");
}

TEST(ClassicRules, EditHexForcesTheFixedOnesAndSkipsMissingBytes) {
    const TClassicLayouts layouts = ClassicLayouts(DeviceNamed("AT90S2323"), ModeIsp);
    ASSERT_EQ(layouts.Low->WriteLayout, "1011111M");
    TEditBinaryValues fields;
    fields.Ext = {false, 0x12};
    FillEditBinary(fields, layouts, {"10111110", "", "", 0xFD});
    EXPECT_TRUE(fields.Low.Enabled);
    EXPECT_EQ(fields.Low.Value, 0xBEu);
    EXPECT_FALSE(fields.High.Enabled);
    EXPECT_FALSE(fields.Ext.Enabled);
    EXPECT_EQ(fields.Ext.Value, 0x12u);
    EXPECT_EQ(fields.Lock.Value, 0xFDu);

    fields.Low.Value = 0x00;
    fields.Lock.Value = 0x00;
    const std::vector<TClassicSet> sets = ApplyEditBinary(fields, layouts);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].Byte, TClassicByte::Low);
    EXPECT_EQ(sets[0].Bits, "10111110");
    EXPECT_EQ(sets[1].Byte, TClassicByte::Lock);
    EXPECT_EQ(sets[1].Bits, "11111001");
}
