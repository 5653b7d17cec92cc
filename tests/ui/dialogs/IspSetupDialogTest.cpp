#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "programmers/protocol/ProgrammerGlobals.h"
#include "ui/dialogs/IspSetupDialog.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/QtTestApp.h"
#include "ui/window/ScriptedPrompter.h"

namespace telvari::test {
namespace {

// What the USB ISP driver hands over for an ATmega328 (flash delay 5, EEPROM 10).
TIspSetupValues IspValues() {
    TIspSetupValues values;
    values.LinkType = LinkUsbIsp;
    values.SpeedAdvice = "You should change this if verify errors occur on slow targets or with low voltages.";
    values.DeviceFlashDelay = 5;
    values.DeviceEepromDelay = 10;
    values.SpeedIndex = 3;
    values.FlashTime = 7;
    values.EepromTime = 12;
    values.ResetDelay = 300;
    values.PartialWrite = false;
    values.UsbLatencyText = "5";
    values.PlugAndProgDelay = 400;
    values.PowerIndex = 2;
    return values;
}

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

class IspSetupDialog : public ::testing::Test {
protected:
    // Made before the dialog, which needs it.
    QApplication& app = QtTestApp();
    Tfbrenlow dialog;
};

TEST_F(IspSetupDialog, ShowsTheDriversValuesAndHandsThemBackUnchanged) {
    const TIspSetupValues values = IspValues();
    dialog.Fill(values, "QT000001");
    EXPECT_EQ(dialog.windowTitle(), "ISP Configuration");
    EXPECT_EQ(Items(dialog.scksel),
              (QStringList{"0:Fastest  1.5MHz ", "1:Fast  1MHz ", "2:Fast 500KHz", "3:Medium Fast 250KHz",
                           "4:Medium 200KHz", "5:Medium Slow 125KHz", "6:Slow 30KHz", "7;Very Slow 8KHz",
                           "8:Slowest 4KHz"}));
    EXPECT_EQ(dialog.scksel->currentIndex(), 3);
    EXPECT_EQ(dialog.FlashTime->text(), "7");
    EXPECT_EQ(dialog.EEPROMTime->text(), "12");
    EXPECT_EQ(dialog.BODResetDelay->text(), "300");
    EXPECT_FALSE(dialog.PartialWriteBox->isChecked());
    EXPECT_EQ(dialog.USBLatency->text(), "5");
    EXPECT_EQ(dialog.PandP->text(), "400");
    EXPECT_EQ(dialog.powerSetting1->checkedId(), 2);
    EXPECT_EQ(dialog.Label7->text().toStdString(), values.SpeedAdvice);
    EXPECT_EQ(dialog.Label2->text(), "QT000001");
    EXPECT_FALSE(dialog.LatencyChanged);

    TIspSetupValues back = IspValues();
    back.PortIndex = 5;
    dialog.Take(back);
    EXPECT_EQ(back.PortIndex, -1);
    EXPECT_EQ(back.SpeedIndex, 3);
    EXPECT_EQ(back.FlashTime, 7);
    EXPECT_EQ(back.EepromTime, 12);
    EXPECT_EQ(back.ResetDelay, 300);
    EXPECT_FALSE(back.PartialWrite);
    EXPECT_EQ(back.UsbLatencyText, "5");
    EXPECT_EQ(back.PlugAndProgDelay, 400);
    EXPECT_EQ(back.PowerIndex, 2);
    EXPECT_FALSE(back.AutoSpeed);
    EXPECT_FALSE(back.LatencyChanged);
}

TEST_F(IspSetupDialog, OkHandsBackWhatTheOperatorChangedAndCancelNothing) {
    TScriptedPrompter prompter;
    prompter.ExpectDialog([](QDialog& shown) {
        auto& d = static_cast<Tfbrenlow&>(shown);
        d.scksel->setCurrentIndex(6);
        d.powerSetting1->button(1)->click();
        d.USBLatency->setText("9");
        d.PartialWriteBox->setChecked(true);
        d.PandP->SetValue(1000);
        d.BODResetDelay->SetValue(4000);
        return QDialog::Accepted;
    });
    TIspSetupValues values = IspValues();
    ASSERT_TRUE(dialog.Execute(prompter, values, "QT000001"));
    EXPECT_EQ(values.SpeedIndex, 6);
    EXPECT_EQ(values.PowerIndex, 1);
    EXPECT_EQ(values.UsbLatencyText, "9");
    EXPECT_TRUE(values.LatencyChanged);
    EXPECT_TRUE(values.PartialWrite);
    EXPECT_EQ(values.PlugAndProgDelay, 1000);
    EXPECT_EQ(values.ResetDelay, 4000);

    Tfbrenlow second;
    prompter.ExpectDialog([](QDialog& shown) {
        static_cast<Tfbrenlow&>(shown).scksel->setCurrentIndex(8);
        return QDialog::Rejected;
    });
    TIspSetupValues cancelled = IspValues();
    EXPECT_FALSE(second.Execute(prompter, cancelled, "QT000001"));
    EXPECT_EQ(cancelled.SpeedIndex, 3);
    EXPECT_TRUE(prompter.Done());
}

TEST_F(IspSetupDialog, AnOverrideOfZeroShowsAndKeepsTheDevicesDelay) {
    TIspSetupValues values = IspValues();
    values.FlashTime = 0;
    values.EepromTime = 0;
    dialog.Fill(values, "");
    EXPECT_EQ(dialog.FlashTime->text(), "5");
    EXPECT_EQ(dialog.EEPROMTime->text(), "10");
    dialog.Take(values);
    EXPECT_EQ(values.FlashTime, 5);
    EXPECT_EQ(values.EepromTime, 10);
}

TEST_F(IspSetupDialog, ControlsFollowTheLink) {
    struct Case {
        const char* name;
        std::int32_t link;
        bool speedListEnabled;  // as the driver asks
        bool autoSpeed;
        bool portList, autoSpeedShown, speedList, timings;
    };
    for (const Case c : {Case{"USB ISP", LinkUsbIsp, true, false, false, true, true, true},
                         Case{"USB ISP searching", LinkUsbIsp, true, true, false, true, false, true},
                         Case{"USB JTAG", LinkUsbJtag, false, true, false, false, false, false},
                         Case{"parallel", LinkParallel, true, false, true, false, true, true}}) {
        SCOPED_TRACE(c.name);
        Tfbrenlow form;
        TIspSetupValues values = IspValues();
        values.LinkType = c.link;
        values.SpeedListEnabled = c.speedListEnabled;
        values.AutoSpeed = c.autoSpeed;
        form.Fill(values, "QT000001");
        EXPECT_EQ(!form.PortSelector->isHidden(), c.portList);
        EXPECT_EQ(form.Label2->text(), c.portList ? "Select Programmer." : "QT000001");
        EXPECT_EQ(!form.AutoSpeed1->isHidden(), c.autoSpeedShown);
        EXPECT_EQ(form.scksel->isEnabled(), c.speedList);
        EXPECT_EQ(form.FlashTime->isEnabled(), c.timings);
        EXPECT_EQ(form.EEPROMTime->isEnabled(), c.timings);
        EXPECT_EQ(form.BODResetDelay->isEnabled(), c.timings);
        EXPECT_TRUE(form.PandP->isEnabled());
        EXPECT_TRUE(form.AdvancedButton->isHidden());
    }

    // The search is switched off and on by the operator with the speed list following.
    TIspSetupValues values = IspValues();
    dialog.Fill(values, "");
    dialog.AutoSpeed1->click();
    EXPECT_FALSE(dialog.scksel->isEnabled());
    dialog.AutoSpeed1->click();
    EXPECT_TRUE(dialog.scksel->isEnabled());
}

TEST_F(IspSetupDialog, SpeedsBeyondTheListFallBackToTheFirst) {
    TIspSetupValues values = IspValues();
    values.LinkType = 1;
    values.SpeedIndex = 8;
    dialog.Fill(values, "");
    EXPECT_EQ(dialog.scksel->count(), 7);
    EXPECT_EQ(dialog.scksel->currentIndex(), 0);
}

TEST_F(IspSetupDialog, DefaultsButtonSetsTheFactoryValuesAndCountsAsALatencyChange) {
    TIspSetupValues values = IspValues();
    values.AutoSpeed = true;
    dialog.Fill(values, "");
    dialog.DefaultsButton->click();
    TIspSetupValues back = IspValues();
    dialog.Take(back);
    EXPECT_EQ(back.SpeedIndex, 0);
    EXPECT_EQ(back.FlashTime, 5);
    EXPECT_EQ(back.EepromTime, 10);
    EXPECT_EQ(back.ResetDelay, 50);
    EXPECT_EQ(back.UsbLatencyText, "2");
    EXPECT_TRUE(back.LatencyChanged);
    EXPECT_EQ(back.PlugAndProgDelay, 250);
    EXPECT_TRUE(back.PartialWrite);
    EXPECT_EQ(back.PowerIndex, 0);
    // The speed search is not one of the defaults.
    EXPECT_TRUE(back.AutoSpeed);
}

TEST_F(IspSetupDialog, TimingEntriesHoldTheirLimits) {
    dialog.Fill(IspValues(), "");
    dialog.FlashTime->SetValue(999);
    dialog.PandP->SetValue(20000);
    TIspSetupValues back;
    dialog.Take(back);
    EXPECT_EQ(back.FlashTime, 255);
    EXPECT_EQ(back.PlugAndProgDelay, 10000);
    EXPECT_FALSE(dialog.FlashTime->IsValidText("1000"));
}

}  // namespace
}  // namespace telvari::test
