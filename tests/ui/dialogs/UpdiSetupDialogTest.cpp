#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Device.h"
#include "ui/dialogs/UpdiSetupDialog.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/QtTestApp.h"
#include "ui/window/ScriptedPrompter.h"

namespace telvari::test {
namespace {

TUpdiSetupValues UpdiValues(bool has12V = true, bool pulse = true) {
    TUpdiSetupValues values;
    values.HardwareName = "MORVEX UPDI";
    values.Has12VGenerator = has12V;
    values.ClockIndex = 2;
    values.PowerIndex = 1;
    values.UsbLatencyText = "7";
    values.Pulse12V = pulse;
    return values;
}

const TDevice* Device(const char* name) { return DeviceList().FindByName(name); }

class UpdiSetupDialog : public ::testing::Test {
protected:
    // Made before the dialog, which needs it.
    QApplication& app = QtTestApp();
    TUpdiForm dialog;
};

TEST_F(UpdiSetupDialog, ConfirmedUntouchedItHandsBackTheValuesAndNoChange) {
    dialog.Fill(UpdiValues(), Device("ATtiny1614"), ModeUpdi, "QT000001");
    EXPECT_EQ(dialog.windowTitle(), "UPDI Setup Form");
    EXPECT_EQ(dialog.DeviceLabel->text(), "ATtiny1614");
    EXPECT_EQ(dialog.Label2->text(), "QT000001");
    EXPECT_EQ(dialog.Label3->text(), "UPDI Clock Speed");
    EXPECT_EQ(dialog.UpdiClock->currentText(), "Standard 200KHz");
    EXPECT_EQ(dialog.powerSetting->checkedId(), 1);
    EXPECT_EQ(dialog.USBLatency->text(), "7");

    TUpdiSetupValues back;
    dialog.Take(back);
    EXPECT_EQ(back.ClockIndex, 2);
    EXPECT_EQ(back.PowerIndex, 1);
    EXPECT_EQ(back.UsbLatencyText, "7");
    EXPECT_TRUE(back.Pulse12V);
    EXPECT_TRUE(back.Box12VEnabled);
    EXPECT_TRUE(back.Box12VVisible);
    EXPECT_FALSE(back.LatencyChanged);
    EXPECT_FALSE(back.ClockChanged);
    EXPECT_FALSE(back.PowerChanged);
}

TEST_F(UpdiSetupDialog, EachChangeOfTheOperatorIsReported) {
    TScriptedPrompter prompter;
    prompter.ExpectDialog([](QDialog& shown) {
        auto& d = static_cast<TUpdiForm&>(shown);
        d.UpdiClock->setCurrentIndex(0);
        d.powerSetting->button(2)->click();
        d.USBLatency->setText("3");
        d.Updi12vBox1->click();
        return QDialog::Accepted;
    });
    TUpdiSetupValues values = UpdiValues();
    ASSERT_TRUE(dialog.Execute(prompter, values, Device("ATtiny1614"), ModeUpdi, ""));
    EXPECT_EQ(values.ClockIndex, 0);
    EXPECT_EQ(values.PowerIndex, 2);
    EXPECT_EQ(values.UsbLatencyText, "3");
    EXPECT_FALSE(values.Pulse12V);
    EXPECT_TRUE(values.ClockChanged);
    EXPECT_TRUE(values.PowerChanged);
    EXPECT_TRUE(values.LatencyChanged);

    // Clicking the voltage already chosen changes nothing.
    TUpdiForm again;
    prompter.ExpectDialog([](QDialog& shown) {
        static_cast<TUpdiForm&>(shown).powerSetting->button(1)->click();
        return QDialog::Accepted;
    });
    TUpdiSetupValues same = UpdiValues();
    ASSERT_TRUE(again.Execute(prompter, same, Device("ATtiny1614"), ModeUpdi, ""));
    EXPECT_FALSE(same.PowerChanged);

    TUpdiForm cancelled;
    prompter.ExpectDialog([](QDialog& shown) {
        static_cast<TUpdiForm&>(shown).UpdiClock->setCurrentIndex(3);
        return QDialog::Rejected;
    });
    TUpdiSetupValues kept = UpdiValues();
    EXPECT_FALSE(cancelled.Execute(prompter, kept, Device("ATtiny1614"), ModeUpdi, ""));
    EXPECT_EQ(kept.ClockIndex, 2);
    EXPECT_FALSE(kept.ClockChanged);
    EXPECT_TRUE(prompter.Done());
}

TEST_F(UpdiSetupDialog, ClockCaptionsFollowTheProgrammerModel) {
    dialog.Fill(UpdiValues(), Device("ATtiny1614"), ModeUpdi, "");
    QStringList updi;
    for (int i = 0; i < dialog.UpdiClock->count(); ++i) updi << dialog.UpdiClock->itemText(i);
    EXPECT_EQ(updi, (QStringList{"Fastest 1MHz", "Default 500KHz", "Standard 200KHz", "Slow : 100KHz"}));

    TUpdiSetupValues tpi = UpdiValues();
    tpi.HardwareName = "MORVEX TPI";
    TUpdiForm form;
    form.Fill(tpi, Device("ATtiny10"), ModeTpi, "");
    QStringList serial;
    for (int i = 0; i < form.UpdiClock->count(); ++i) serial << form.UpdiClock->itemText(i);
    EXPECT_EQ(serial, (QStringList{"Fastest 230400", "Default 115200", "Standard 57600", "Slow : 19200"}));
    EXPECT_EQ(form.Label3->text(), "TPI Clock Speed");
}

TEST_F(UpdiSetupDialog, TwelveVoltOptionFollowsTheDeviceAndTheGenerator) {
    struct Case {
        const char* device;
        std::uint16_t mask;
        bool generator;
        const char* caption;
        const char* hint;
        const char* line;
        bool shown, enabled, pulse;
    };
    const char* needs = "Needs 12V generator fitted. Order Code is 12V-GEN";
    for (const Case c :
         {Case{"ATtiny1614", ModeUpdi, true, "Apply 12V Pulse on UPDI",
               "If UPDI assigned to GPIO or Reset, needs 12V pulse on UPDI pin to enter UPDI",
               "12V generator fitted. Also needs UPDI switch attached (UPDI-12V", true, true, true},
          Case{"ATtiny1614", ModeUpdi, false, "Apply 12V Pulse on UPDI",
               "If UPDI assigned to GPIO or Reset, needs 12V pulse on UPDI pin to enter UPDI", needs, true, false, true},
          Case{"AVR16DD28", ModeUpdi, true, "Apply 12V Pulse on Reset",
               "If UPDI assigned to GPIO or Reset, needs 12V pulse on Reset to enter UPDI", "12V generator fitted.", true,
               true, true},
          Case{"ATtiny10", ModeTpi, false, "Apply 12V on Reset",
               "If Reset is assigned to GPIO, needs 12V on Reset to enter UPDI", needs, true, false, true},
          Case{"ATmega4809", ModeUpdi, true, nullptr, "", "", false, true, false}}) {
        SCOPED_TRACE(std::string(c.device) + (c.generator ? " with generator" : ""));
        TUpdiForm form;
        form.Fill(UpdiValues(c.generator, true), Device(c.device), c.mask, "");
        EXPECT_EQ(!form.Panel2->isHidden(), c.shown);
        if (c.caption) {
            EXPECT_EQ(form.Updi12vBox1->text(), c.caption);
        }
        EXPECT_EQ(form.Updi12vBox1->toolTip(), c.hint);
        EXPECT_EQ(form.Label5->text(), c.line);
        TUpdiSetupValues back;
        form.Take(back);
        EXPECT_EQ(back.Box12VVisible, c.shown);
        EXPECT_EQ(back.Box12VEnabled, c.enabled);
        EXPECT_EQ(back.Pulse12V, c.pulse);
    }
}

}  // namespace
}  // namespace telvari::test
