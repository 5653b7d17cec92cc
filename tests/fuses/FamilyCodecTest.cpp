#include <gtest/gtest.h>

#include "DeviceCases.h"
#include "ScriptedPrompts.h"
#include "fuses/Atmega128fModel.h"
#include "fuses/F8535tiny22Model.h"
#include "fuses/FamilyFuseBits.h"
#include "fuses/Fmega103Model.h"
#include "fuses/Fmega83163Model.h"
#include "fuses/Ftiny1011Model.h"
#include "core/TextHelpers.h"

using namespace telvari;
using namespace telvari::test;

namespace {

std::string Selected(const TFamilyChoice& choice) {
    return choice.Index < 0 ? std::string("<none>") : choice.Items.at(static_cast<std::size_t>(choice.Index));
}

std::vector<std::string> Texts(const TFamilyCheckList& list) {
    std::vector<std::string> texts;
    for (const TFamilyCheckItem& item : list.Items) texts.push_back(item.Text);
    return texts;
}

TAtmega128fModel Atmega128f(const std::string& device) {
    const TDevice& d = DeviceNamed(device);
    TAtmega128fModel model(false, nullptr);
    model.SetBootSizeTexts(d.BootSizeHelp);
    model.SetClockSourceTexts(d.ClockHelp);
    model.SetBodLevelTexts(d.BodLevelHelp);
    return model;
}

}  // namespace

TEST(Atmega128fModel, UlpAndBrownOutListsCountTheirCodesDown) {
    TAtmega128fModel tiny441 = Atmega128f("ATtiny441");
    tiny441.SetExtFuse("yz%uvwxj", "01101111");
    const TAtmega128fControls& c = tiny441.Controls();
    EXPECT_EQ(Selected(c.ULPFrequency), "011 : 512KHz");
    EXPECT_EQ(Selected(c.BodPD), "Sample");
    EXPECT_EQ(Selected(c.bodAct), "Disabled");
    EXPECT_EQ(tiny441.GetExtFuse(), "01101111");

    // A two-bit brown-out field counts its missing third bit as one.
    TAtmega128fModel tiny13 = Atmega128f("ATtiny13");
    tiny13.SetHighFuse("111jkhgD", "11111101");
    EXPECT_EQ(Selected(tiny13.Controls().BODdetlevel), "10 : 1.8v");
    EXPECT_EQ(tiny13.GetHighFuse(), "11111101");

    // BOD PD 00 is no mode; encoding then gives Sample.
    tiny441.SetExtFuse("yz%uvwxj", "11100111");
    EXPECT_EQ(Selected(c.BodPD), "<none>");
    EXPECT_EQ(tiny441.GetExtFuse(), "11101111");
}

TEST(Atmega128fModel, ClockChoiceRewritesOnlyTheCkselField) {
    TAtmega128fModel mega406 = Atmega128f("ATmega406");
    mega406.SetLowFuse("+QPONSRA", "11001100");
    EXPECT_EQ(Texts(mega406.Controls().CKSEL), std::vector<std::string>{"CKSEL0"});
    EXPECT_EQ(Selected(mega406.Controls().ClockSource), "0 : 32kHz Crystal Oscillator");
    mega406.SetLowFuse(mega406.LowTemplate(), mega406.ClockSourceBits(1));
    EXPECT_EQ(mega406.GetLowFuse(), "11001101");
    mega406.SetLowFuse(mega406.LowTemplate(), mega406.ClockSourceBits(0));
    EXPECT_EQ(mega406.GetLowFuse(), "11001100");
}

TEST(Atmega128fModel, BootLockModesFollowTheLockByte) {
    struct Case {
        const char* Bits;
        const char* Lock;
        const char* Application;
        const char* Loader;
    };
    for (const Case& c : {Case{"11111011", "Mode 1 (No Features Enabled)", "Mode 2 (No SPM writes to Application Area)",
                               "Mode 1 (No Features Enabled)"},
                          Case{"11110010", "Mode 2 (No Program of Flash,EEPROM or fuses)",
                               "Mode 3 (No SPM/LPM read/writes to Application Area)", "Mode 1 (No Features Enabled)"},
                          Case{"11011100", "Mode 3 (No Program/verify of flash/eeprom or fuses)",
                               "Mode 1 (No Features Enabled)", "Mode 4 (No LPM reads from Boot loader)"},
                          Case{"11101101", "<none>", "Mode 1 (No Features Enabled)",
                               "Mode 2 (No SPM writes to Boot loader)"}}) {
        SCOPED_TRACE(c.Bits);
        TAtmega128fModel model(false, nullptr);
        model.SetLockBits("11YXWVUT", c.Bits);
        EXPECT_EQ(Selected(model.Controls().LB), c.Lock);
        EXPECT_TRUE(model.Controls().BootBlockB0.Visible);
        EXPECT_EQ(Selected(model.Controls().BootBlockB0), c.Application);
        EXPECT_EQ(Selected(model.Controls().BootBlockB1), c.Loader);
        // LB2 programmed alone encodes as no lock.
        const std::uint8_t expected = BinStrToByte(c.Bits) | (std::string(c.Bits).ends_with("01") ? 0x03 : 0x00);
        EXPECT_EQ(model.GetLockByte(), expected);
    }

    // A lock template without boot-lock letters hides the lists and leaves their bits alone.
    TAtmega128fModel small(false, nullptr);
    small.SetLockBits("11YXWVUT", "11000000");
    small.SetLockBits("111111UT", "11111110");
    EXPECT_FALSE(small.Controls().BootBlockB0.Visible);
    EXPECT_EQ(small.GetLockByte(), 0xFE);
}

TEST(Fmega83163Model, ResetVectorAndBootSizeComeWithTheHighByte) {
    const TDevice& mega163 = DeviceNamed("ATmega163");
    TFmega83163Model model;
    model.SetBootSizeTexts(mega163.BootSizeHelp);
    model.SetClockSourceTexts(mega163.ClockHelp);
    model.SetLowFuse("IH11FCBA", "10110001");
    const TFmega83163Controls& c = model.Controls();
    EXPECT_FALSE(c.ResetVector.Enabled);
    EXPECT_FALSE(c.BootSize.Visible);
    EXPECT_EQ(Selected(c.BrownOut), "Enabled");
    EXPECT_EQ(Selected(c.ClockSource), "0001 : External Clock, BOD enabled");
    EXPECT_EQ(Texts(c.CKSEL), (std::vector<std::string>{"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3"}));
    EXPECT_FALSE(c.CKSEL.Items[0].Checked) << "a CKSEL item is checked when its bit is programmed (0)";
    EXPECT_TRUE(c.CKSEL.Items[1].Checked);

    model.SetHighFuse("11111PON", "11111011");
    EXPECT_TRUE(c.ResetVector.Enabled);
    EXPECT_TRUE(c.BootSize.Visible && c.BootSize.Enabled);
    EXPECT_EQ(Selected(c.BootSize), "01 : 512 Words - 8 Pages");
    EXPECT_EQ(Selected(c.ResetVector), "Application ($0000)   ");
    EXPECT_FALSE(c.EESAVE.Visible);

    model.SetLowFuse(model.LowTemplate(), model.ClockSourceBits(11));
    EXPECT_EQ(model.GetLowFuse(), "10111011");
}

TEST(Fmega83163Model, BootLockModesMaskTheLockByte) {
    struct Case {
        int Application;
        int Loader;
        std::optional<TLockMode> Mode;
        std::uint8_t Byte;
    };
    for (const Case& c : {Case{1, 0, TLockMode::NoProtection, 0xFB}, Case{2, 0, TLockMode::NoFurtherWrites, 0xF2},
                          Case{3, 0, TLockMode::NoFurtherReadsOrWrites, 0xF4}, Case{0, 1, std::nullopt, 0xEF},
                          Case{0, 2, TLockMode::NoProtection, 0xCF}, Case{0, 3, TLockMode::NoProtection, 0xDF}}) {
        TFmega83163Model model;
        model.Controls().BootBLockB0.Index = c.Application;
        model.Controls().BootBlockB1.Index = c.Loader;
        EXPECT_EQ(model.GetLockByte("11YXWVUT", c.Mode), c.Byte) << c.Application << c.Loader;
        model.DecodeBootLocks("11YXWVUT", ByteToBinStr(c.Byte));
        EXPECT_EQ(model.Controls().BootBLockB0.Index, c.Application);
        EXPECT_EQ(model.Controls().BootBlockB1.Index, c.Loader);
    }
}

TEST(Ftiny1011Model, Attiny15ShowsTwoCkselBitsAndNoStartUpChoice) {
    const TDevice& tiny15 = DeviceNamed("ATtiny15");
    TFtiny1011Model model(tiny15.Name, false);
    model.SetClockSourceTexts(tiny15.ClockHelp);
    model.SetLowFuse("IHKD11BA", "11011110");
    const TFtiny1011Controls& c = model.Controls();
    EXPECT_EQ(Texts(c.CKSEL), (std::vector<std::string>{"CKSEL0", "CKSEL1"}));
    EXPECT_EQ(c.ClockSource.Index, 2);
    EXPECT_FALSE(c.StartUp.Visible);
    EXPECT_FALSE(c.INtCap.Visible);
    EXPECT_TRUE(c.ResetDisable.Visible);
    EXPECT_EQ(Selected(c.ResetDisable), "Pin 1 is Reset");
    EXPECT_EQ(Selected(c.BrownOut), "Disabled");
    EXPECT_EQ(Selected(c.BodLevel), "2.7v (Fuse Clear)");
    EXPECT_TRUE(c.SPIEN.Checked);

    model.SetLowFuse(model.LowTemplate(), model.ClockSourceBits(1));
    EXPECT_EQ(model.GetLowFuse(), "11011101");

    TFtiny1011Model tiny12("ATtiny12", false);
    EXPECT_EQ(tiny12.Controls().BodLevel.Items, (std::vector<std::string>{"1.8v (Fuse Clear)", "2.7v (Fuse Set)"}));
    TFtiny1011Model tiny2("AT90S2333", true);
    EXPECT_FALSE(tiny2.Controls().ResetDisable.Visible);
}

TEST(SmallFamilyModels, DecodeTheirLettersIntoTheirChoices) {
    TFmega103Model mega103;
    mega103.SetLowFuse("1011Q1SR", "10110110");
    EXPECT_EQ(Selected(mega103.Controls().Startup), "4K WDT CYCLES (SUT 10)");
    EXPECT_EQ(Selected(mega103.Controls().EESAVE), "Programmed");
    EXPECT_EQ(mega103.GetLowFuse(), "10110110");

    TF8535tiny22Model tiny22;
    tiny22.SetLowFuse("1011111L", "10111110");
    EXPECT_EQ(Selected(tiny22.Controls().RCEN), "Use Internal RC");
    EXPECT_FALSE(tiny22.Controls().FSTRT.Enabled);
    EXPECT_FALSE(tiny22.Controls().SPIEN.Enabled);
    EXPECT_EQ(tiny22.GetLowFuse(), "10111110");
}

// Hand-edited project files may carry anything; the editors show such bits as
// not set and never raise.
TEST(FamilyModels, MalformedBitsOrTemplatesShowAsNotSet) {
    for (const char* bits : {"", "garbage", "0110001", "011000100"}) {
        SCOPED_TRACE(bits);
        TAtmega128fModel mega = Atmega128f("ATmega328");
        EXPECT_NO_THROW(mega.SetLowFuse("efSRFCBA", bits));
        EXPECT_NO_THROW(mega.SetHighFuse("DkK+QPON", bits));
        EXPECT_NO_THROW(mega.SetLockBits("11YXWVUT", bits));
        for (const TFamilyCheckItem& item : mega.Controls().GeneralOptions.Items) EXPECT_FALSE(item.Checked);
        EXPECT_EQ(mega.Controls().BootSize.Index, -1);
        EXPECT_EQ(mega.Controls().ClockSource.Index, -1);
        EXPECT_EQ(mega.Controls().LB.Index, -1);
        EXPECT_EQ(mega.GetHighFuse(), "11011111") << "only SPIEN stays programmed";
        EXPECT_EQ(mega.GetLockByte(), 0xFF);

        TFtiny1011Model tiny("ATtiny15", false);
        EXPECT_NO_THROW(tiny.SetLowFuse("IHKD11BA", bits));
        EXPECT_EQ(tiny.Controls().ClockSource.Index, -1);
        TFmega83163Model mega163;
        EXPECT_NO_THROW(mega163.SetLowFuse("IH11FCBA", bits));
        EXPECT_NO_THROW(mega163.DecodeBootLocks("11YXWVUT", bits));
        EXPECT_EQ(mega163.Controls().BootBLockB0.Index, -1);
        TFmega103Model mega103;
        EXPECT_NO_THROW(mega103.SetLowFuse("1011Q1SR", bits));
        EXPECT_EQ(mega103.Controls().Startup.Index, -1);
    }
    TAtmega128fModel empty(false, nullptr);
    EXPECT_NO_THROW(empty.SetLowFuse("", "01100010"));
    EXPECT_NO_THROW(empty.SetLockBits("", "11111100"));
    EXPECT_EQ(empty.GetLowFuse(), "");
    EXPECT_EQ(empty.GetLockByte(), 0xFF);
}
