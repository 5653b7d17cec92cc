#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>

#include "core/TextHelpers.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/commands/FuseCommands.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/hexview/HexEdit.h"

namespace telvari {
namespace {

// The window hosts the device's editor, filled with the device's defaults.
class FuseCommandsWindowTest : public test::CommandsWindowFixture {
protected:
    TClassicFuseForm& Classic() { return *static_cast<TClassicFuseForm*>(window->FuseForm); }
    TUpdiFusesForm& Updi() { return *static_cast<TUpdiFusesForm*>(window->UpdiFuseForm); }
};

TEST_F(FuseCommandsWindowTest, ClassicFusesGoFromTheEditorToTheTargetAndBack) {
    Select("ATmega328", "MORVEX ISP");
    Trigger("ProgramFuses");
    EXPECT_EQ(Programmer().LowFuse, 0x62);
    EXPECT_EQ(Programmer().HighFuse, 0xD9);
    EXPECT_EQ(Programmer().ExtFuse, 0xFF);
    EXPECT_EQ(LastStatusLine(), "Fuses: Programmed/Verified-  Low=01100010 High=11011001 Ext=11111111 - 00:00");
    EXPECT_EQ(window->HintLabel()->text(), "HINT: New fuse values are not implemented until AVR is Reset");

    Programmer().LowFuse = 0xE2;
    Programmer().HighFuse = 0xDE;
    Programmer().ExtFuse = 0xFD;
    Trigger("ReadFuses");
    EXPECT_EQ(Classic().GetLowFuse(), "11100010");
    EXPECT_EQ(Classic().GetHighFuse(), "11011110");
    EXPECT_EQ(Classic().GetExtFuse(), "11111101");
    EXPECT_EQ(LastStatusLine(), "Fuses: Read Low=11100010 High=11011110 Ext=11111101  - 00:00");
    EXPECT_EQ(window->Tabs()->currentWidget(), window->FuseTab());
}

TEST_F(FuseCommandsWindowTest, LockBitsGoFromTheEditorToTheTargetAndBack) {
    Select("ATmega328", "MORVEX ISP");
    Classic().SetLockBits(Classic().LockTemplate(), "11111100");
    Trigger("ProgramLockbits");
    EXPECT_EQ(Programmer().Lock, 0xFC);
    EXPECT_EQ(LastStatusLine(), "Lockbits: Programming Complete - Lockbits=11111100 - 00:00");

    Programmer().Lock = 0xFE;
    Trigger("ReadLockBits");
    EXPECT_EQ(Classic().GetLockByte(), 0xFE);
    EXPECT_EQ(Classic().LockTemplate(), "11YXWVUT") << "the read layout serves one decode";
    EXPECT_EQ(LastStatusLine(), "Lockbits: Read Complete- Lockbits=11111110 - 00:00");
}

TEST_F(FuseCommandsWindowTest, UpdiFusesTravelThroughTheProgrammersImage) {
    Select("ATmega4809", "MORVEX UPDI");
    EXPECT_EQ(window->Action("ProgramFuses")->text(), "Fuses/Lockbits");
    Trigger("ProgramFuses");
    TUpdiFuseValues expected;
    Updi().UpdiFusesToRecord(expected);
    EXPECT_EQ(Programmer().TargetUpdiFuses, expected);
    EXPECT_EQ(LastStatusLine(),
              "Fuses: Programmed/Verified-  Fuses/Lockbits=" + Updi().UpdiFuseSummary() + " - 00:00");

    Programmer().TargetUpdiFuses[5] = 0xC9;
    Trigger("ReadFuses");
    EXPECT_EQ(Programmer().UpdiFuses[5], 0xC9);
    EXPECT_EQ(Updi().FuseText(5), "C9");
    EXPECT_EQ(LastStatusLine(), "Fuses: Read  Fuses/Lockbits=" + Updi().UpdiFuseSummary() + " - 00:00");
}

TEST_F(FuseCommandsWindowTest, EnabledByTheDevicesFeatures) {
    struct Case {
        const char* device;
        const char* kind;
        bool programFuses, readFuses, programLock, readLock, calibration;
    };
    for (const Case& c : {Case{"ATmega328", "MORVEX ISP", true, true, true, true, true},
                          Case{"AT90S1200", "MORVEX ISP", false, false, true, false, false},
                          Case{"ATmega8", "MORVEX ISP", true, true, true, true, true},
                          Case{"ATmega4809", "MORVEX UPDI", true, true, false, false, false}}) {
        SCOPED_TRACE(c.device);
        Select(c.device, c.kind);
        EXPECT_EQ(Enabled("ProgramFuses"), c.programFuses);
        EXPECT_EQ(Enabled("ReadFuses"), c.readFuses);
        EXPECT_EQ(Enabled("ProgramLockbits"), c.programLock);
        EXPECT_EQ(Enabled("ReadLockBits"), c.readLock);
        EXPECT_EQ(Enabled("ReadCal"), c.calibration);
        EXPECT_EQ(Enabled("calibrc"), c.calibration);
    }
    window->StartOp("busy", "");
    for (const char* name : {"ProgramFuses", "ReadFuses", "ProgramLockbits", "ReadLockBits", "ReadCal", "calibrc"})
        EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(FuseCommandsWindowTest, CalibrationBytesReadAndCopiedToTheChosenPlace) {
    Select("ATmega328", "MORVEX ISP");
    Trigger("ReadCal");
    ASSERT_EQ(prompter.Messages.size(), 1u);
    EXPECT_EQ(prompter.Messages[0], "Read Calibration Byte|Calibration Bytes are: \r\n0x000=A1");

    prompter.OnDialog = [](QDialog& dialog) {
        auto& form = dynamic_cast<Tcalibrcform&>(dialog);
        EXPECT_EQ(form.HexEdit1->Value(), 0x7FFFu);
        form.CustomEeprom->click();
        form.HexEdit1->SetValue(0x20);
        return int(QDialog::Accepted);
    };
    Trigger("calibrc");
    EXPECT_EQ(window->Project->EEPROM.GetValue(0x20), 0xA1);
    EXPECT_EQ(LastStatusLine(), "Calibration byte(s): Added to selected location - 00:00");
    EXPECT_EQ(window->Settings->GetInt("Calibration", "Located", 0), 4);
    EXPECT_EQ(window->Settings->GetInt("Calibration", "Location", -1), 0x20);

    // The next copy offers the stored choice again.
    prompter.OnDialog = [](QDialog& dialog) {
        auto& form = dynamic_cast<Tcalibrcform&>(dialog);
        EXPECT_TRUE(form.CustomEeprom->isChecked());
        EXPECT_EQ(form.HexEdit1->Value(), 0x20u);
        return int(QDialog::Rejected);
    };
    const auto lines = window->StatusList()->count();
    EXPECT_FALSE(window->FuseCommands->AutoProgram3Click());
    EXPECT_EQ(window->StatusList()->count(), lines);
}

}  // namespace
}  // namespace telvari
