#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "fuses/DeviceCases.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/EditBinaryForm.h"
#include "fuses/forms/HexByteEdit.h"

using namespace telvari;
using namespace telvari::test;

namespace {

// The classic editor itself, also for devices whose family editor the factory would give.
std::unique_ptr<TClassicFuseForm> ClassicForm(const std::string& device) {
    return std::make_unique<TClassicFuseForm>(DeviceNamed(device), ModeIsp);
}

QCheckBox* Bit(QWidget& form, char letter) {
    return form.findChild<QCheckBox*>(QStringLiteral("Bit_") + QChar(letter));
}

QString LabelText(QWidget& form, const char* name) { return form.findChild<QLabel*>(name)->text(); }

}  // namespace

TEST(ClassicFuseForm, ShowsEveryBitAndCollectsTheOperatorsChanges) {
    auto form = ClassicForm("ATmega328");
    form->SetLowFuse("efSRFCBA", "01100010");
    ASSERT_NE(Bit(*form, 'e'), nullptr);
    EXPECT_EQ(Bit(*form, 'e')->text(), "CKDIV8");
    EXPECT_TRUE(Bit(*form, 'e')->isChecked());
    EXPECT_FALSE(Bit(*form, 'f')->isChecked());
    EXPECT_TRUE(Bit(*form, 'A')->isChecked());

    Bit(*form, 'f')->click();
    Bit(*form, 'A')->click();
    EXPECT_EQ(form->GetLowFuse(), "00100011");

    form->SetHighFuse("DkK+QPON", "11011001");
    EXPECT_TRUE(Bit(*form, 'K')->isChecked());
    EXPECT_FALSE(Bit(*form, 'K')->isEnabled());
    EXPECT_EQ(form->GetHighFuse(), "11011001");
}

TEST(ClassicFuseForm, LockSelectorGivesTheLockByteAndRefreshesTheSummary) {
    auto form = ClassicForm("ATmega328");
    form->DefaultsButton1Click();
    auto* selector = form->findChild<QComboBox*>("SecuritySelector");
    form->SetLockBits("11YXWVUT", "11111100");
    EXPECT_EQ(selector->currentIndex(), 2);
    selector->setCurrentIndex(1);
    emit selector->activated(1);
    EXPECT_EQ(form->GetLockByte(), 0xFE);
    EXPECT_EQ(LabelText(*form, "Label20"), "Lock Bits: 0xFE");

    Bit(*form, 'Y')->click();
    EXPECT_EQ(form->GetLockByte(), 0xDE);
}

TEST(ClassicFuseForm, SummaryAndGroupsFollowTheBytesTheDeviceHas) {
    struct Case {
        const char* Device;
        const char* Low;
        const char* Ext;
        const char* High;
    };
    for (const Case& c : {Case{"ATmega8", "Low Fuse: 0xE1", "Ext Fuse: Nil", "High Fuse: 0xD9"},
                          Case{"AT90S1200", "Low Fuse: Nil", "Ext Fuse: Nil", "High Fuse: Nil"},
                          Case{"ATmega328", "Low Fuse: 0x62", "Ext Fuse: 0xFF", "High Fuse: 0xD9"}}) {
        SCOPED_TRACE(c.Device);
        auto form = ClassicForm(c.Device);
        form->DefaultsButton1Click();
        EXPECT_EQ(LabelText(*form, "Label17"), c.Low);
        EXPECT_EQ(LabelText(*form, "Label19"), c.Ext);
        EXPECT_EQ(LabelText(*form, "Label18"), c.High);
        EXPECT_EQ(LabelText(*form, "Label20"), "Lock Bits: 0xFF");
        EXPECT_EQ(form->findChild<QGroupBox*>("ExtFuseGroup")->isHidden(), std::string(c.Ext) == "Ext Fuse: Nil");
    }
}

TEST(ClassicFuseForm, EditHexHandsTheTypedValuesToTheSetOperations) {
    auto form = ClassicForm("AT90S2323");
    form->DefaultsButton1Click();
    int runs = 0;
    form->SetDialogRunner([&](QDialog& dialog) {
        ++runs;
        auto& hex = dynamic_cast<TeditBinaryForm&>(dialog);
        EXPECT_EQ(hex.windowTitle(), "Edit Fuses in Hex");
        EXPECT_EQ(hex.Note(), "Unused fuses will be masked to one\nSPIEN (Serial Enable) will be masked to 0 - enabled");
        EXPECT_TRUE(hex.LowEdit()->isEnabled());
        EXPECT_FALSE(hex.ExtEdit()->isEnabled());
        EXPECT_FALSE(hex.HighEdit()->isEnabled());
        EXPECT_EQ(hex.LowEdit()->Value(), 0xBFu);
        hex.LowEdit()->SetValue(0x00);
        hex.LockEdit()->SetValue(0x00);
        return true;
    });
    form->EditHexButtonClick();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form->GetLowFuse(), "10111110");
    EXPECT_EQ(form->GetLockByte(), 0xF9);
    EXPECT_EQ(LabelText(*form, "Label17"), "Low Fuse: 0xBE");
    EXPECT_EQ(LabelText(*form, "Label20"), "Lock Bits: 0xF9");

    form->SetDialogRunner([](QDialog& dialog) {
        dynamic_cast<TeditBinaryForm&>(dialog).LowEdit()->SetValue(0xFF);
        return false;
    });
    form->EditHexButtonClick();
    EXPECT_EQ(form->GetLowFuse(), "10111110");
    EXPECT_EQ(LabelText(*form, "Label17"), "Low Fuse: 0xBE");
}

TEST(ClassicFuseForm, WindowRoutinesDecodeWithTheStoredOrAReadLayout) {
    auto form = ClassicForm("ATmega328");
    form->DefaultsButton1Click();
    SetFormLowFuseBits(*form, "11111111");
    EXPECT_EQ(form->LowTemplate(), "efSRFCBA");
    EXPECT_EQ(form->GetLowFuse(), "11111111");

    SetFormLockBits(*form, "00111110", "xxYXWVUT");
    EXPECT_EQ(form->LockTemplate(), "11YXWVUT");
    EXPECT_EQ(form->findChild<QComboBox*>("SecuritySelector")->currentIndex(), 1);
    EXPECT_EQ(form->GetLockByte(), 0xFE);
    SetFormLockBits(*form, "11111100", "");
    EXPECT_EQ(form->GetLockByte(), 0xFC);

    EXPECT_NO_THROW(SetFormLowFuseBits(*form, "garbage"));
    EXPECT_FALSE(Bit(*form, 'e')->isChecked());
    EXPECT_NO_THROW(SetFormLockBits(*form, "", ""));
    EXPECT_EQ(form->findChild<QComboBox*>("SecuritySelector")->currentIndex(), -1);
}

TEST(FuseEditorForm, CommandButtonsFollowTheWindowsActionsAndSignalClicks) {
    auto form = ClassicForm("ATmega8");
    QAction program("Program Fuses");
    QAction read("Read Fuses");
    read.setEnabled(false);
    form->FollowCommands(&program, &read);
    auto* button1 = form->findChild<QPushButton*>("Button1");
    auto* button2 = form->findChild<QPushButton*>("Button2");
    EXPECT_FALSE(button2->isEnabled());
    EXPECT_EQ(button1->text(), "Program Fuses");
    EXPECT_EQ(button2->text(), "Read Fuses");
    // The menus caption both commands by their memory only; the buttons still name the command.
    program.setText("Fuses/Lockbits");
    read.setText("Fuses");
    EXPECT_EQ(button1->text(), "Program Fuses/Lockbits");
    EXPECT_EQ(button2->text(), "Read Fuses");
    read.setEnabled(true);
    EXPECT_TRUE(button2->isEnabled());

    QSignalSpy programSpy(form.get(), &TFuseEditorForm::ProgramFusesRequested);
    QSignalSpy readSpy(form.get(), &TFuseEditorForm::ReadFusesRequested);
    button1->click();
    button2->click();
    button2->click();
    EXPECT_EQ(programSpy.count(), 1);
    EXPECT_EQ(readSpy.count(), 2);
}
