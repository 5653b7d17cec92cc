#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "app/SerialNumbering.h"
#include "core/Exceptions.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/hexview/HexEdit.h"

namespace telvari::test {
namespace {

class SerialNumDialog : public CommandsWindowFixture {
protected:
    void SetUp() override {
        CommandsWindowFixture::SetUp();
        Select("ATmega328", "MORVEX ISP");
    }
    TSerialNum& Dialog() { return *window->SerialNum; }
    // The dialog as the operator leaves it after opening it and choosing a mode.
    void Open(int mode, TSerialNumberValues values) {
        window->Host().SetSerialNumberValues(values);
        Trigger("SerialNumbers");
        ASSERT_TRUE(Dialog().isVisible());
        if (mode != snNone) Dialog().ModeButton(mode)->click();
    }
    std::vector<std::uint8_t> Bytes(TMemory memory, std::uint32_t address, int count) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < count; ++i) bytes.push_back(window->Image(memory).GetValue(address + static_cast<std::uint32_t>(i)));
        return bytes;
    }
    std::vector<QString> ModeTexts() {
        std::vector<QString> texts;
        for (int i = 0; i < Dialog().ModeCount(); ++i) texts.push_back(Dialog().ModeButton(i)->text());
        return texts;
    }
};

TEST_F(SerialNumDialog, MenuCommandShowsTheKindsModesWithTheStoredOneChosen) {
    EXPECT_TRUE(Enabled("SerialNumbers"));
    Open(snNone, {5, 0x10, snFlash, 1});
    EXPECT_EQ(Dialog().windowTitle(), "Serial Number Generation");
    EXPECT_EQ(ModeTexts(), (std::vector<QString>{"Disabled", "Store in Flash", "Store in EEPROM"}));
    // Opening keeps every stored value.
    const TSerialNumberValues shown = window->Host().SerialNumberValues();
    EXPECT_EQ(shown.Mode, snFlash);
    EXPECT_EQ(shown.Size, 1);
    EXPECT_EQ(shown.CurrentSerial, 5u);
    EXPECT_EQ(shown.SerialLocation, 0x10u);
    EXPECT_TRUE(Dialog().heCurrentSerial->isEnabled());
    EXPECT_TRUE(Dialog().rgSerialNumSize->isEnabled());

    // OK writes by the stored values.
    Dialog().Button2->click();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Bytes(TMemory::Flash, 0x10, 3), (std::vector<std::uint8_t>{0x00, 0x00, 0x05}));

    // Without a stored mode none is chosen, which counts as enabled; OK writes nothing.
    window->ClearView(TMemory::Flash);
    Open(snNone, {5, 0x10, snNone, 1});
    EXPECT_EQ(window->Host().SerialNumberValues().Mode, snNone);
    EXPECT_TRUE(Dialog().heCurrentSerial->isEnabled());
    Dialog().Button2->click();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(window->Image(TMemory::Flash).GetUsedSize(), 0u);

    // Selecting another kind rebuilds the list before the kind's values arrive.
    Select("ATmega4809", "MORVEX UPDI");
    EXPECT_EQ(ModeTexts().size(), 4u);
    Select("ATtiny10", "MORVEX TPI");
    EXPECT_EQ(ModeTexts(), (std::vector<QString>{"Disabled", "Store in Flash"}));
}

TEST_F(SerialNumDialog, HostValuesAreTheDialogsControls) {
    window->Host().SetSerialNumberValues({0x1234, 0x100, snEeprom, 2});
    EXPECT_EQ(Dialog().heCurrentSerial->text(), "1234");
    EXPECT_EQ(Dialog().heSerialLocation->text(), "100");
    EXPECT_TRUE(Dialog().ModeButton(snEeprom)->isChecked());
    EXPECT_TRUE(Dialog().SizeButtons[2]->isChecked());
    const TSerialNumberValues back = window->Host().SerialNumberValues();
    EXPECT_EQ(back.CurrentSerial, 0x1234u);
    EXPECT_EQ(back.SerialLocation, 0x100u);
    EXPECT_EQ(back.Mode, snEeprom);
    EXPECT_EQ(back.Size, 2);

    // The largest number survives; indexes the lists do not hold select nothing.
    window->Host().SetSerialNumberValues({0xFFFFFFFF, 0, snUserRow, 3});
    const TSerialNumberValues odd = window->Host().SerialNumberValues();
    EXPECT_EQ(odd.CurrentSerial, 0xFFFFFFFFu);
    EXPECT_EQ(odd.Mode, snNone);
    EXPECT_EQ(odd.Size, -1);
}

TEST_F(SerialNumDialog, OkWritesIntoTheChosenImageAndShowsIt) {
    Open(snEeprom, {0x1234, 0x10, snNone, 0});
    window->Image(TMemory::EEPROM).SetStatus(0x10, ps_verified);
    // Enter in a number field is OK.
    QTest::keyClick(Dialog().heSerialLocation, Qt::Key_Return);
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Bytes(TMemory::EEPROM, 0x0F, 4), (std::vector<std::uint8_t>{0xFF, 0x12, 0x34, 0xFF}));
    EXPECT_EQ(window->Image(TMemory::EEPROM).GetStatus(0x10), ps_verified);
    EXPECT_EQ(window->Image(TMemory::Flash).GetUsedSize(), 0u);
    EXPECT_EQ(window->Tabs()->currentWidget(), window->Tab(TMemory::EEPROM));
    EXPECT_TRUE(prompter.Messages.empty());
}

TEST_F(SerialNumDialog, RefusedValuesKeepTheDialogOpenAndWriteNothing) {
    Open(snFlash, {0x1234, 0x7FFF, snNone, 0});
    Dialog().Button2->click();
    EXPECT_EQ(prompter.Messages, (std::vector<QString>{"|Location (+ serial number size) is greater than Flash size"}));
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_EQ(window->Image(TMemory::Flash).GetUsedSize(), 0u);

    Dialog().heSerialLocation->SetValue(0x7FFE);
    Dialog().heCurrentSerial->SetValue(0x12345);
    Dialog().Button2->click();
    EXPECT_EQ(prompter.Messages.back(), QString("|") + TSerialNumbering::TooLargeText);
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_EQ(window->Image(TMemory::Flash).GetUsedSize(), 0u);

    Dialog().SizeButtons[1]->click();
    Dialog().heSerialLocation->SetValue(0x7FFD);
    Dialog().Button2->click();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Bytes(TMemory::Flash, 0x7FFD, 3), (std::vector<std::uint8_t>{0x01, 0x23, 0x45}));
    EXPECT_EQ(window->Tabs()->currentWidget(), window->Tab(TMemory::Flash));
}

TEST_F(SerialNumDialog, ClearDisablesNumberingAndZeroesBothNumbers) {
    Open(snFlash, {0x1234, 0x100, snNone, 1});
    Dialog().Button3->click();
    EXPECT_TRUE(Dialog().ModeButton(snDisabled)->isChecked());
    for (QWidget* control : std::initializer_list<QWidget*>{Dialog().rgSerialNumSize, Dialog().Label1, Dialog().Label2,
                                                            Dialog().heCurrentSerial, Dialog().heSerialLocation})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_EQ(Dialog().heCurrentSerial->text(), "0");
    EXPECT_EQ(Dialog().heSerialLocation->text(), "0");
    EXPECT_TRUE(Dialog().isVisible());

    Dialog().ModeButton(snEeprom)->click();
    EXPECT_TRUE(Dialog().heCurrentSerial->isEnabled());
    // Cancel closes and keeps what was typed.
    Dialog().heCurrentSerial->SetValue(0x77);
    Dialog().Button1->click();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(window->Host().SerialNumberValues().CurrentSerial, 0x77u);
    EXPECT_EQ(window->Image(TMemory::EEPROM).GetUsedSize(), 0u);
}

TEST_F(SerialNumDialog, BaseAppliesToTheCurrentNumberOnly) {
    Open(snFlash, {0x1234, 0x100, snNone, 0});
    const std::pair<int, QString> cases[] = {{1, "4660"}, {0, "1001000110100"}, {3, "11064"}, {2, "1234"}};
    for (const auto& [button, text] : cases) {
        Dialog().BaseButtons[button]->click();
        EXPECT_EQ(Dialog().heCurrentSerial->text(), text);
        EXPECT_EQ(Dialog().heSerialLocation->text(), "100");
    }
}

// In binary 0x1234 has more digits than the field's limit of eight; they can
// still be deleted down to a number the operator wants.
TEST_F(SerialNumDialog, BinaryDigitsBeyondTheLimitCanBeDeleted) {
    Open(snFlash, {0x1234, 0x100, snNone, 0});
    Dialog().BaseButtons[0]->click();
    THexEdit& number = *Dialog().heCurrentSerial;
    ASSERT_EQ(number.text(), "1001000110100");
    number.setFocus();
    QTest::keyClick(&number, Qt::Key_End);
    for (int i = 0; i < 4; ++i) QTest::keyClick(&number, Qt::Key_Backspace);
    QTest::keyClick(&number, Qt::Key_Home);
    QTest::keyClick(&number, Qt::Key_Delete);
    EXPECT_EQ(number.text(), "00100011");
    EXPECT_EQ(number.Value(), 0x23u);
}

TEST_F(SerialNumDialog, IncrementWritesTheNextNumberOrLeavesTheCountAlone) {
    const std::vector<std::uint8_t> zeros(4, 0x00);
    for (std::uint32_t a = 0x100; a < 0x104; ++a) window->Image(TMemory::Flash).SetValue(a, 0x00);
    window->Host().SetSerialNumberValues({0xFFFE, 0x100, snFlash, 0});
    EXPECT_EQ(Dialog().IncrementSerialNumber(), "");
    EXPECT_EQ(Bytes(TMemory::Flash, 0x100, 3), (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00}));
    EXPECT_EQ(window->Host().SerialNumberValues().CurrentSerial, 0xFFFFu);
    EXPECT_TRUE(prompter.Messages.empty());

    // The next number is too wide for two bytes, and 0xFFFFFFFF has no next one.
    for (std::uint32_t a = 0x100; a < 0x104; ++a) window->Image(TMemory::Flash).SetValue(a, 0x00);
    EXPECT_EQ(Dialog().IncrementSerialNumber(), TSerialNumbering::TooLargeText);
    EXPECT_EQ(prompter.Messages, (std::vector<QString>{QString("|") + TSerialNumbering::TooLargeText}));
    EXPECT_EQ(window->Host().SerialNumberValues().CurrentSerial, 0xFFFFu);
    window->Host().SetSerialNumberValues({0xFFFFFFFF, 0x100, snFlash, 2});
    EXPECT_EQ(Dialog().IncrementSerialNumber(), TSerialNumbering::TooLargeText);
    EXPECT_EQ(window->Host().SerialNumberValues().CurrentSerial, 0xFFFFFFFFu);
    EXPECT_EQ(Bytes(TMemory::Flash, 0x100, 4), zeros);

    window->Host().SetSerialNumberValues({0x41, 0x7FFF, snFlash, 0});
    EXPECT_EQ(Dialog().IncrementSerialNumber(), "Location (+ serial number size) is greater than Flash size");
    EXPECT_EQ(prompter.Messages.back(), "|Location (+ serial number size) is greater than Flash size");
    EXPECT_EQ(window->Host().SerialNumberValues().CurrentSerial, 0x41u);
}

TEST_F(SerialNumDialog, AFailedIncrementingRunTakesTheNumberBack) {
    window->Settings->SetValue("AUTOPROGRAM", "9", true, 1);
    window->Host().SetSerialNumberValues({0x1233, 0x20, snFlash, 0});
    window->RunCommand([this] {
        window->AutoProgramRunning = true;
        ASSERT_EQ(Dialog().IncrementSerialNumber(), "");
        window->SerialIncremented = true;
        EXPECT_EQ(Bytes(TMemory::Flash, 0x20, 2), (std::vector<std::uint8_t>{0x12, 0x34}));
        throw EVerifyError("Flash verify failed");
    });
    EXPECT_EQ(window->Host().SerialNumberValues().CurrentSerial, 0x1233u);
    EXPECT_EQ(Bytes(TMemory::Flash, 0x20, 2), (std::vector<std::uint8_t>{0x12, 0x33}));

    // Number 0 has nothing to take back: it is not turned into 0xFFFFFFFF.
    window->Host().SetSerialNumberValues({0, 0x20, snFlash, 2});
    window->SerialIncremented = true;
    window->RunCommand([] { throw EVerifyError("Flash verify failed"); });
    EXPECT_EQ(window->Host().SerialNumberValues().CurrentSerial, 0u);
}

}  // namespace
}  // namespace telvari::test
