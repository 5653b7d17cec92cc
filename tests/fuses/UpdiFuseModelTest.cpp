#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DeviceCases.h"
#include "ScriptedPrompts.h"
#include "fuses/UpdiFuseModel.h"
#include "fuses/UpdiFuseTexts.h"

using namespace telvari;
using namespace telvari::test;

namespace {

// A model of one device whose mirrored bytes are recorded.
struct UpdiFixture {
    explicit UpdiFixture(const std::string& device, bool warnings = false)
        : model(DeviceNamed(device), &prompts,
                [this](std::size_t index, std::uint8_t value) { mirrored[index] = value; }) {
        prompts.Warnings = warnings;
    }

    std::uint8_t Load(std::size_t index, std::uint8_t value) {
        TUpdiFuseValues fuses;
        fuses[UpdiLockFuse] = UpdiUnlocked;
        fuses[index] = value;
        model.LoadFromRecord(fuses);
        return model.ToRecord()[index];
    }
    std::uint8_t Byte(std::size_t index) const { return model.ToRecord()[index]; }

    TScriptedPrompts prompts;
    std::map<std::size_t, std::uint8_t> mirrored;
    TUpdiFuseModel model;
};

// Hands every control's decoded state back to its change rule.
void ChangeToShownState(TUpdiFuseModel& model, std::size_t index) {
    const TUpdiControls c = model.Controls();
    switch (index) {
        case 0:
            model.ChangeWdtTimeout(c.WdtTimeout.Index);
            model.ChangeWdWindow(c.WdWindow.Index);
            break;
        case 1:
            model.ChangeBodLevel(c.BodLevel.Index);
            model.ChangeSampleFrequency(c.SampleFrequency.Checked);
            model.ChangeBodActive(c.BodActive.Index);
            model.ChangeBodSleep(c.BodSleep.Index);
            break;
        case 2:
            if (c.OscFrequency.Index >= 0) model.ChangeOscFrequency(c.OscFrequency.Index);
            if (!model.DxLayout()) model.ChangeOscLock(c.OscLock.Checked);
            break;
        case 4:
            if (c.Fuse04Visible)
                for (int k = 0; k < 8; ++k) model.ChangeFuse04(k, c.Fuse04Checked[k]);
            break;
        case 5:
            if (c.CrcSource.Visible) model.ChangeCrcSource(c.CrcSource.Index);
            if (c.BootCrc.Visible) model.ChangeBootCrc(c.BootCrc.Checked);
            if (c.AppCrc.Visible) model.ChangeAppCrc(c.AppCrc.Checked);
            if (c.Crc32.Visible) model.ChangeCrc32(c.Crc32.Checked);
            if (c.TimeoutDisable.Visible) model.ChangeTimeoutDisable(c.TimeoutDisable.Index);
            if (c.UpdiPin.Visible) model.ChangeUpdiPin(c.UpdiPin.Index);
            if (c.ResetPin.Visible) model.ChangeResetPin(c.ResetPin.Index);
            model.ChangeEepromSave(c.EepromSave.Checked);
            if (c.SaveBootRow.Visible) model.ChangeSaveBootRow(c.SaveBootRow.Checked);
            break;
        case 6:
            model.ChangeStartUpTime(c.StartUpTime.Index);
            if (c.SupplyConfig.Visible) model.ChangeSupplyConfig(c.SupplyConfig.Index);
            break;
        default: break;
    }
}

int ThreeLevelItemLevel(int item) { return item == 0 ? 0 : item == 1 ? 2 : 7; }

}  // namespace

TEST(UpdiFuseModel, EveryDecodedByteIsStableAndItsControlsEncodeItBack) {
    const std::vector<const TDevice*> devices = UpdiDevices();
    ASSERT_EQ(devices.size(), 92u);
    for (const TDevice* device : devices) {
        SCOPED_TRACE(device->Name);
        UpdiFixture f(device->Name);
        for (std::size_t index : {0u, 1u, 2u, 4u, 5u, 6u}) {
            for (int v = 0; v < 256; ++v) {
                SCOPED_TRACE("FUSE" + std::to_string(index) + " = " + std::to_string(v));
                const std::uint8_t cleaned = f.Load(index, static_cast<std::uint8_t>(v));
                f.model.RefreshControls();
                ASSERT_EQ(f.Byte(index), cleaned);
                // Two codings have no item of their own: the brown-out levels between
                // the three a megaAVR 0 lists, and both FREQSEL bits set.
                if (index == 1 && !f.model.DxLayout() && f.model.Has(FeatureThreeBodLevels) &&
                    (cleaned >> 5) != ThreeLevelItemLevel(f.model.Controls().BodLevel.Index))
                    continue;
                if (index == 2 && !f.model.DxLayout() && (cleaned & 0x03) == 0x03) continue;
                ChangeToShownState(f.model, index);
                ASSERT_EQ(f.Byte(index), cleaned);
                ASSERT_TRUE(f.prompts.Questions.empty());
            }
        }
    }
}

TEST(UpdiFuseModel, WorkedExamplesDecode) {
    {
        UpdiFixture f("ATmega3208");
        EXPECT_EQ(f.Load(0, 0xFF), 0xBB);
        EXPECT_EQ(f.model.Controls().WdtTimeout.Index, 11);
        EXPECT_EQ(f.model.Controls().WdWindow.Index, 11);
        EXPECT_EQ(f.model.Controls().WdtTimeout.Items[11], "1011 : 8KCLK     8192ms");

        EXPECT_EQ(f.Load(1, 0x80), 0x80);
        ASSERT_EQ(f.model.Controls().BodLevel.Items.size(), 3u);
        EXPECT_EQ(f.model.Controls().BodLevel.Items[f.model.Controls().BodLevel.Index], "111 : 4.30V");
        f.model.ChangeBodLevel(1);
        EXPECT_EQ(f.Byte(1), 0x40);

        EXPECT_EQ(f.Load(1, 0x03), 0x02);
        EXPECT_EQ(f.model.Controls().BodSleep.Items[f.model.Controls().BodSleep.Index], "10: BOD Sampled");
    }
    {
        UpdiFixture f("AVR64EA28");
        EXPECT_EQ(f.Load(2, 0x08), 0x08);
        EXPECT_EQ(f.model.Controls().OscFrequency.Items[f.model.Controls().OscFrequency.Index], "1: Run at 20MHz");
        EXPECT_EQ(f.model.Controls().OscLabel, "Oscillator Frequency OSCHFFRQ");
    }
    {
        UpdiFixture f("AVR128DA32");
        EXPECT_EQ(f.Load(2, 0x89), 0x01);
        EXPECT_EQ(f.model.Controls().OscLabel, "Clock Select CLKSEL");
        EXPECT_FALSE(f.model.Controls().OscLock.Visible);
        EXPECT_EQ(f.model.Controls().BodLevel.Items.size(), 4u);
    }
    {
        UpdiFixture f("ATtiny1624");
        EXPECT_EQ(f.Load(2, 0x7E), 0x7E);
        EXPECT_EQ(f.Load(6, 0xFF), 0xFF);
    }
    {
        UpdiFixture f("AVR128DB32");
        EXPECT_EQ(f.Load(6, 0x05), 0x0D);
        EXPECT_EQ(f.model.Controls().SupplyConfig.Index, 0);
        EXPECT_EQ(f.Load(6, 0x1D), 0x15);
        EXPECT_EQ(f.model.Controls().SupplyConfig.Index, 1);
        f.model.ChangeSupplyConfig(0);
        EXPECT_EQ(f.Byte(6), 0x0D);
    }
}

TEST(UpdiFuseModel, LayoutsNameTheirTitlesAndResetPinChoices) {
    struct Case {
        const char* Device;
        const char* Fuse7;
        const char* Lock;
        std::vector<std::string> ResetPin;
    };
    for (const Case& c : {Case{"ATtiny1614", "FUSE07: APPEND    0x", "FUSE0A: LOCKBITS", {"GPIO", "UPDI", "RESET"}},
                          Case{"ATtiny1624", "FUSE07: APPEND    0x", "FUSE0A: LOCKBITS",
                               {"GPIO", "UPDI", "RESET", "UPDI w/alternate RESET pin"}},
                          Case{"ATmega3208", "FUSE07: APPEND    0x", "FUSE0A: LOCKBITS", {"GPIO", "RESET"}},
                          Case{"AVR128DA32", "FUSE07: CODESIZE  0x", "LOCKBITS", {"GPIO", "Reserved", "RESET"}}}) {
        SCOPED_TRACE(c.Device);
        UpdiFixture f(c.Device);
        f.model.LoadDefaults();
        EXPECT_EQ(f.model.Controls().Fuse7Title, c.Fuse7);
        EXPECT_EQ(f.model.Controls().LockTitle, c.Lock);
        EXPECT_EQ(f.model.Controls().ResetPin.Items, c.ResetPin);
        EXPECT_EQ(f.model.Controls().LockHintShown, f.model.DxLayout());
    }
}

TEST(UpdiFuseModel, RecordHandsOutFuse9AsFFAndKeepsFuse3) {
    UpdiFixture f("ATtiny1614");
    TUpdiFuseValues fuses;
    fuses[3] = 0x34;
    fuses[9] = 0x12;
    fuses[10] = 0xC5;
    f.model.LoadFromRecord(fuses);
    EXPECT_EQ(f.model.ToRecord()[9], 0xFF);
    EXPECT_EQ(f.model.ToRecord()[3], 0x34);
    EXPECT_EQ(f.mirrored.count(3), 0u);
    EXPECT_EQ(f.mirrored.count(9), 0u);
    EXPECT_EQ(f.mirrored.count(10), 0u);
}

TEST(UpdiFuseModel, LockValuesAndSummaryPerLayout) {
    UpdiFixture tiny("ATtiny1614");
    tiny.Load(10, 0x5C);
    EXPECT_FALSE(tiny.model.Controls().Lock.Checked);
    EXPECT_EQ(tiny.model.Controls().LockDisplay, "0x5C");
    EXPECT_EQ(tiny.model.Summary(), "0x0000000000000000005C");
    tiny.model.ChangeLock(true);
    EXPECT_EQ(tiny.model.FuseText(10), "3A");
    EXPECT_EQ(tiny.mirrored.at(10), 0x3A);
    EXPECT_TRUE(tiny.model.Controls().Lock.Checked);
    tiny.model.ChangeLock(false);
    EXPECT_EQ(tiny.model.FuseText(10), "C5");
    EXPECT_EQ(tiny.mirrored.at(10), 0xC5);

    UpdiFixture dx("AVR128DA32");
    for (std::uint8_t unlocked : {std::uint8_t{0xC5}, std::uint8_t{0x5C}}) {
        dx.Load(10, unlocked);
        EXPECT_FALSE(dx.model.Controls().Lock.Checked);
        EXPECT_EQ(dx.model.Controls().LockDisplay, "0x5CC5C55C");
        EXPECT_EQ(dx.model.Summary(), "0x000000000000000000 5CC5C55C");
    }
    dx.Load(10, 0x3A);
    EXPECT_TRUE(dx.model.Controls().Lock.Checked);
    EXPECT_EQ(dx.model.Controls().LockDisplay, "0xA33A3AA3");
    EXPECT_EQ(dx.model.Summary(), "0x000000000000000000 A33A3AA3");
}

// Defaults replaces every byte, in the editor and in the programmer's fuse image,
// whatever the byte held before: a lock, a reserved FUSE04 and FUSE3 included.
TEST(UpdiFuseModel, DefaultsReplaceEveryByteAndReachTheProgrammer) {
    UpdiFixture f("AVR64EA28");
    f.model.LoadDefaults();
    EXPECT_EQ(f.model.FuseText(2), "00");
    EXPECT_EQ(f.model.FuseText(5), "D0");
    EXPECT_EQ(f.model.FuseText(6), "07");
    EXPECT_EQ(f.model.FuseText(10), "C5");
    EXPECT_EQ(f.model.ValueLabel(4), "") << "FUSE04 is reserved on this device";
    const TUpdiFuseValues defaults = f.model.ToRecord();
    for (std::size_t index = 0; index < UpdiFuseCount; ++index) {
        SCOPED_TRACE(index);
        f.Load(index, index == UpdiLockFuse ? 0x3A : 0x5A);
        f.mirrored.clear();
        f.model.LoadDefaults();
        EXPECT_EQ(f.model.ToRecord(), defaults);
        for (std::size_t i = 0; i < UpdiFuseCount; ++i) EXPECT_EQ(f.mirrored.at(i), defaults[i]) << "FUSE" << i;
    }
}

TEST(UpdiFuseModel, PinChangesAskOrWarnOnlyWithFuseWarnings) {
    {
        UpdiFixture f("ATtiny1614");
        f.Load(5, 0x04);
        f.model.ChangeResetPin(0);
        EXPECT_TRUE(f.prompts.Warned.empty());
        EXPECT_EQ(f.Byte(5), 0x00);
    }
    {
        UpdiFixture f("ATtiny1614", true);
        f.Load(5, 0x04);
        f.model.ChangeResetPin(1);
        EXPECT_TRUE(f.prompts.Warned.empty());
        f.model.ChangeResetPin(2);
        ASSERT_EQ(f.prompts.Warned.size(), 1u);
        EXPECT_EQ(f.prompts.Warned[0], "Changing from UPDI means 12V pulse is required to re-enter UPDI mode");
        EXPECT_EQ(f.Byte(5), 0x08);
    }
    {
        UpdiFixture f("AVR64DD28", true);
        f.Load(5, 0x10);
        f.mirrored.clear();
        f.prompts.Answers = {false, true};
        f.model.ChangeUpdiPin(0);
        EXPECT_EQ(f.prompts.Questions.at(0), UpdiToGpioQuestion);
        EXPECT_EQ(f.prompts.KeepingUpdi, f.prompts.Questions) << "Enter keeps the UPDI pin";
        EXPECT_EQ(f.model.Controls().UpdiPin.Index, 1);
        EXPECT_EQ(f.Byte(5), 0x10);
        EXPECT_TRUE(f.mirrored.empty());
        f.model.ChangeUpdiPin(0);
        EXPECT_EQ(f.model.Controls().UpdiPin.Index, 0);
        EXPECT_EQ(f.Byte(5), 0x00);
        EXPECT_EQ(f.mirrored.at(5), 0x00);
    }
    {
        UpdiFixture f("AVR128DA32");
        f.Load(5, 0x08);
        f.model.ChangeResetPin(1);
        EXPECT_EQ(f.model.Controls().ResetPin.Index, 0);
        EXPECT_EQ(f.Byte(5), 0x00);
    }
}

// Which SYSCFG0 values leave the device without its UPDI pin (datasheets: the
// tinyAVR RSTPINCFG field, where 0/1-series have 11 reserved and the 2-series use
// it for UPDI with the RESET function moved; the AVR DD/EA/EB UPDIPINCFG bit; the
// megaAVR 0 and AVR DA/DB have a pin of their own for UPDI). Loaded from a record,
// such a value is asked about before it is written.
TEST(UpdiFuseModel, APinSettingWithoutUpdiIsAskedAboutBeforeItIsWritten) {
    const struct {
        const char* Device;
        std::uint8_t System;
        bool Asks;
    } cases[] = {
        {"ATtiny1614", 0xF6, false}, {"ATtiny1614", 0xF2, true},  {"ATtiny1614", 0xFA, true},
        {"ATtiny1614", 0xFE, true},  {"ATtiny3224", 0xFE, false}, {"ATtiny3224", 0xF2, true},
        {"AVR64DD32", 0xD0, false},  {"AVR64DD32", 0xC0, true},   {"AVR16EB28", 0xC0, true},
        {"AVR128DA48", 0xC0, false}, {"ATmega4809", 0xC0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Device) + " " + HexByteText(c.System));
        UpdiFixture f(c.Device);
        ASSERT_EQ(f.Load(5, c.System), c.System);
        if (!c.Asks) {
            EXPECT_TRUE(f.model.ConfirmPinSetting());
            continue;
        }
        f.prompts.Answers = {false, true};
        EXPECT_FALSE(f.model.ConfirmPinSetting());
        EXPECT_EQ(f.prompts.Questions.at(0), f.model.DxLayout() ? UpdiToGpioQuestion : LeaveUpdiQuestion);
        EXPECT_TRUE(f.model.ConfirmPinSetting());
        EXPECT_TRUE(f.model.ConfirmPinSetting()) << "confirmed once";
        EXPECT_EQ(f.prompts.Questions.size(), 2u);
        EXPECT_EQ(f.prompts.KeepingUpdi, f.prompts.Questions) << "Enter keeps the UPDI pin";
    }
}

// The hex entries show the same warnings as the lists, and count as seen alike.
TEST(UpdiFuseModel, AWarningSeenAtTheHexEntriesNeedsNoSecondQuestion) {
    for (const char* device : {"ATtiny1614", "AVR64DD32"}) {
        SCOPED_TRACE(device);
        UpdiFixture f(device, true);
        f.model.LoadDefaults();
        TUpdiHexEntries entries = f.model.HexEntries();
        entries.Texts[5] = "C0";
        if (f.model.DxLayout()) f.prompts.Answers = {true};
        f.model.ApplyHexEntries(entries);
        ASSERT_EQ(f.Byte(5) & 0x1C, 0);
        EXPECT_EQ(f.prompts.Warned.size() + f.prompts.Questions.size(), 1u);
        EXPECT_TRUE(f.model.ConfirmPinSetting());
        EXPECT_EQ(f.prompts.Warned.size() + f.prompts.Questions.size(), 1u);
    }
}

TEST(UpdiFuseModel, HexEntriesClearDxBit2AndSkipAReservedFuse4) {
    UpdiFixture dx("AVR128DA32");
    TUpdiFuseValues fuses;
    fuses[4] = 0x5A;
    fuses[10] = 0xC5;
    dx.model.LoadFromRecord(fuses);
    TUpdiHexEntries entries = dx.model.HexEntries();
    EXPECT_FALSE(entries.Fuse04Shown);
    EXPECT_EQ(entries.Texts[4], "");
    dx.model.CloseHexEntries(entries, {0x1FF, 0, 0, 0, 0x77, 0x04, 0x03});
    EXPECT_EQ(entries.Texts[0], "FF");
    EXPECT_EQ(entries.Texts[5], "00");
    dx.model.ApplyHexEntries(entries);
    EXPECT_EQ(dx.Byte(4), 0x5A);
    EXPECT_EQ(dx.Byte(5), 0x00);
    EXPECT_EQ(dx.Byte(0), 0xBB);

    UpdiFixture tiny("ATtiny1614");
    entries = tiny.model.HexEntries();
    EXPECT_TRUE(entries.Fuse04Shown);
    tiny.model.CloseHexEntries(entries, {0, 0, 0, 0, 0x77, 0x04, 0});
    tiny.model.ApplyHexEntries(entries);
    EXPECT_EQ(tiny.Byte(4), 0x77);
    EXPECT_EQ(tiny.Byte(5), 0x04);
}

TEST(UpdiFuseModel, TextsTheLoadersWriteNeverRaise) {
    UpdiFixture f("ATtiny1614");
    f.model.SetFuseText(0, "zz");
    f.model.SetFuseText(1, "");
    f.model.SetFuseText(7, "1fe");
    EXPECT_NO_THROW(f.model.RefreshControls());
    EXPECT_EQ(f.model.FuseText(0), "00");
    EXPECT_EQ(f.model.FuseText(1), "00");
    EXPECT_EQ(f.model.FuseText(7), "FE");
}
