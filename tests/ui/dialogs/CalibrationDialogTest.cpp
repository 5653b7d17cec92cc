#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>

#include "core/Device.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/QtTestApp.h"

namespace telvari {
namespace {

class CalibrationDialogTest : public ::testing::Test {
protected:
    void SetUp() override { test::QtTestApp(); }

    std::pair<int, int> Accepted(const Tcalibrcform& form) {
        int location = -7, mode = -7;
        form.Accept(location, mode);
        return {location, mode};
    }
};

TEST_F(CalibrationDialogTest, FirstUseOffersTheEndOfFlash) {
    Tcalibrcform form(*DeviceList().FindByName("ATmega328"));
    form.Prepare(32768, 1024, -1, 0);
    EXPECT_EQ(form.InfoLabel->text(), "The ATmega328 has 1 Calibration bytes");
    EXPECT_TRUE(form.EndOfFlash->isChecked());
    EXPECT_EQ(form.HexEdit1->text(), "7FFF");
    EXPECT_FALSE(form.HexEdit1->isEnabled());
    EXPECT_EQ(Accepted(form), std::make_pair(0x7FFF, 1));
}

TEST_F(CalibrationDialogTest, StoredLocationIsShownUntilAChoiceIsClicked) {
    Tcalibrcform form(*DeviceList().FindByName("ATmega328"));
    form.Prepare(32768, 1024, 0x1234, 3);
    EXPECT_TRUE(form.CustomFlash->isChecked());
    EXPECT_TRUE(form.HexEdit1->isEnabled());
    EXPECT_EQ(form.HexEdit1->text(), "1234");

    form.EndOfEeprom->click();
    EXPECT_EQ(form.HexEdit1->text(), "3FF");
    EXPECT_FALSE(form.HexEdit1->isEnabled());
    EXPECT_EQ(Accepted(form), std::make_pair(0x3FF, 2));

    // A custom location is held to the chosen memory's last address.
    form.CustomEeprom->click();
    form.HexEdit1->SetValue(0xFFFF);
    EXPECT_EQ(Accepted(form), std::make_pair(0x3FF, 4));

    form.Prepare(32768, 1024, 0x100, 1);
    EXPECT_TRUE(form.EndOfFlash->isChecked());
    EXPECT_EQ(form.HexEdit1->text(), "100");
}

// Neither a stored EEPROM choice on a device without EEPROM nor a stored mode
// the dialog does not offer may turn into a Flash location at address 0.
TEST_F(CalibrationDialogTest, ChoicesTheDialogCannotShowBecomeTheEndOfFlash) {
    struct Case {
        int mode;
        int location;
    };
    for (const Case c : {Case{2, 0x3F}, Case{4, 0x10}, Case{5, 0x100}, Case{9, 0x20}}) {
        SCOPED_TRACE(c.mode);
        Tcalibrcform form(*DeviceList().FindByName("ATtiny10"));
        form.Prepare(1024, 0, c.location, c.mode);
        EXPECT_FALSE(form.EndOfEeprom->isEnabled());
        EXPECT_FALSE(form.CustomEeprom->isEnabled());
        EXPECT_TRUE(form.EndOfFlash->isChecked());
        EXPECT_EQ(Accepted(form), std::make_pair(0x3FF, 1));
    }
}

}  // namespace
}  // namespace telvari
