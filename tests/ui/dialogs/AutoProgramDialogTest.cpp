#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "core/Settings.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/dialogs/AutoProgramDialog.h"

namespace telvari::test {
namespace {

class AutoProgramDialogTest : public CommandsWindowFixture {
protected:
    void CheckAll() {
        for (int i = 0; i < AutoProgramItemCount; ++i) window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), true, 1);
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
    }
    TAutoProgramChecks Stored() const { return LoadAutoProgramOptions(*window->Settings); }
};

TEST_F(AutoProgramDialogTest, UnavailableItemsAreDisabledAndStoredUncheckedEvenWhenCancelled) {
    Select("ATtiny1614", "MORVEX UPDI");
    CheckAll();
    prompter.OnDialog = [](QDialog& shown) {
        auto& dialog = dynamic_cast<TAutoProgramDialog&>(shown);
        EXPECT_EQ(dialog.windowTitle(), "Auto Program Options");
        for (const int off : {apCalibration, apBootRow, apLockBits}) {
            EXPECT_FALSE(dialog.ItemEnabled(off)) << off;
            EXPECT_EQ(dialog.Items->item(off)->checkState(), Qt::Unchecked) << off;
        }
        EXPECT_TRUE(dialog.ItemEnabled(apUserRow));
        EXPECT_EQ(dialog.Items->item(apUserRow)->checkState(), Qt::Checked);
        EXPECT_EQ(dialog.ItemCaption(apProgramFuses), "Program Fuses/Lock");
        EXPECT_EQ(dialog.ItemCaption(apProgramFlash), "Program Flash Memory");
        return QDialog::Rejected;
    };
    Trigger("AutoProgramOptions");

    TAutoProgramChecks expected;
    expected.fill(true);
    expected[apCalibration] = expected[apBootRow] = expected[apLockBits] = false;
    EXPECT_EQ(Stored(), expected);
}

TEST_F(AutoProgramDialogTest, OkStoresTheChoicesInTheNewLayoutAndMarksTheProject) {
    Select("ATmega328", "MORVEX ISP");
    window->ProjectFileName = (dir.Path() / "board.prj").string();
    window->TakeProjectAsSaved();
    prompter.OnDialog = [](QDialog& shown) {
        auto& dialog = dynamic_cast<TAutoProgramDialog&>(shown);
        EXPECT_EQ(dialog.ItemCaption(apProgramFuses), "Program Fuses");
        for (int i = 0; i < AutoProgramItemCount; ++i)
            EXPECT_EQ(dialog.ItemEnabled(i), i != apUserRow && i != apBootRow) << i;
        dialog.Items->item(apErase)->setCheckState(Qt::Checked);
        dialog.Items->item(apLockBits)->setCheckState(Qt::Checked);
        dialog.OkButton->click();
        return dialog.result();
    };
    Trigger("AutoProgramOptions");

    EXPECT_EQ(window->Settings->GetInt("PROJECT", "Version", 0), 2);
    TAutoProgramChecks expected{};
    expected[apErase] = expected[apLockBits] = true;
    EXPECT_EQ(Stored(), expected);
    EXPECT_TRUE(window->ProjectModified());
}

// F5 with nothing chosen asks for the steps in the same list as the Device menu's
// options: what the device lacks cannot be chosen for the run. OK with nothing
// ticked leaves the run nothing to do, which it refuses.
TEST_F(AutoProgramDialogTest, RunWithNothingChosenOffersOnlyWhatTheDeviceHas) {
    const struct {
        const char* Device;
        const char* Kind;
        std::vector<int> Unavailable;
        const char* FusesCaption;
    } cases[] = {
        {"ATmega328", "MORVEX ISP", {apUserRow, apBootRow}, "Program Fuses"},
        {"ATtiny1614", "MORVEX UPDI", {apCalibration, apBootRow, apLockBits}, "Program Fuses/Lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Device);
        Select(c.Device, c.Kind);
        SaveAutoProgramOptions(*window->Settings, {});
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
        prompter.OnDialog = [&c](QDialog& shown) {
            auto& dialog = dynamic_cast<TAutoProgramDialog&>(shown);
            for (int i = 0; i < AutoProgramItemCount; ++i)
                EXPECT_EQ(dialog.ItemEnabled(i), std::ranges::find(c.Unavailable, i) == c.Unavailable.end()) << i;
            EXPECT_EQ(dialog.ItemCaption(apProgramFuses), c.FusesCaption);
            dialog.OkButton->click();
            return dialog.result();
        };
        Trigger("AutoProgram");
        EXPECT_EQ(LastStatusLine(), "Auto Program: No Auto Program steps selected");
    }
}

TEST_F(AutoProgramDialogTest, ADeviceWithoutFlashPagesShowsTheCombinedFlashStep) {
    TAutoProgramDialog dialog(prompter, window.get());
    prompter.OnDialog = [](QDialog& shown) {
        auto& d = dynamic_cast<TAutoProgramDialog&>(shown);
        EXPECT_EQ(d.ItemCaption(apProgramFlash), "Program & Verify Flash Memory");
        EXPECT_EQ(d.SpeedLabel->text(), "ISP Speed is Medium 200KHz");
        EXPECT_TRUE(d.SpeedLabel->font().bold());
        return QDialog::Rejected;
    };
    EXPECT_FALSE(dialog.Execute(true, *window->Settings, AutoProgramSpeedLines(LinkUsbIsp, 3, 0)));
    EXPECT_EQ(window->Settings->GetInt("PROJECT", "Version", 0), 0);
}

// Fuses cannot be written to a locked UPDI target before it is erased.
TEST_F(AutoProgramDialogTest, FusesFirstOnALockedUpdiDeviceStopsTheRun) {
    Select("ATtiny1614", "MORVEX UPDI");
    Programmer().HardwareName = "MORVEX UPDI";
    Programmer().DeviceLocked = true;
    TAutoProgramChecks checks{};
    checks[apFusesFirst] = checks[apRun] = true;
    SaveAutoProgramOptions(*window->Settings, checks);
    window->Settings->SetValue("PROJECT", "Version", 2, 1);
    Programmer().Log.clear();

    Trigger("AutoProgram");

    EXPECT_EQ(LastStatusLine(), "AutoProgram: Cannot Program Fuses First on Locked Device");
    EXPECT_EQ(window->HintLabel()->text(), "HINT: Erase must be done first");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(Programmer().Log, (std::vector<std::string>{"connect"}));
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->SessionHeld);
    EXPECT_FALSE(Programmer().InAutoProgram);
    EXPECT_FALSE(Programmer().AllowLocked);
}

}  // namespace
}  // namespace telvari::test
