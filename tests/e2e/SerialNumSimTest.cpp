#include <QAction>
#include <QRadioButton>

#include "app/SerialNumbering.h"
#include "e2e/WindowSimFixture.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/hexview/HexEdit.h"

namespace telvari::test {
namespace {

// The dialog's OK stores its values in the kind's section through the real
// driver, and the driver's settings load fills the dialog again.
TEST_F(WindowSim, SerialNumberValuesAreKeptInTheProgrammerKindsSettings) {
    TSerialNum& dialog = *window->SerialNum;
    window->Action("SerialNumbers")->trigger();
    dialog.ModeButton(snFlash)->click();
    dialog.SizeButtons[2]->click();
    dialog.heCurrentSerial->SetValue(0xFEDCBA98);
    dialog.heSerialLocation->SetValue(0x7FFC);
    dialog.Button2->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0x7FFC), 0xFE);
    EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0x7FFF), 0x98);
    EXPECT_EQ(window->Settings->GetInt("MORVEX ISP", "SERIALMODE", -7), snFlash);
    EXPECT_EQ(window->Settings->GetInt("MORVEX ISP", "SERIALSIZE", -7), 2);
    EXPECT_EQ(window->Settings->GetInt("MORVEX ISP", "SERIALLOC", -7), 0x7FFC);

    window->Host().SetSerialNumberValues({});
    window->Programmer->LoadSettings();
    const TSerialNumberValues loaded = window->Host().SerialNumberValues();
    EXPECT_EQ(loaded.CurrentSerial, 0xFEDCBA98u);
    EXPECT_EQ(loaded.SerialLocation, 0x7FFCu);
    EXPECT_EQ(loaded.Mode, snFlash);
    EXPECT_EQ(loaded.Size, 2);
    EXPECT_TRUE(dialog.ModeButton(snFlash)->isChecked());
}

}  // namespace
}  // namespace telvari::test
