#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "programmers/protocol/ProgrammerHost.h"
#include "ui/dialogs/FirmwareUpdateDialog.h"
#include "ui/window/QtTestApp.h"
#include "ui/window/ScriptedPrompter.h"

namespace telvari::test {
namespace {

// The driver reports -1 for steps it cannot measure; those must not move the bar.
TEST(FirmwareUpdateDialog, ProgressMovesTheBarOnlyForMeasuredSteps) {
    QtTestApp();
    TScriptedPrompter prompter;
    TUpdateForm form(prompter, WindowlessHost());
    form.ShowProgress(30, 120);
    EXPECT_EQ(form.ProgressBar1->maximum(), 120);
    EXPECT_EQ(form.ProgressBar1->value(), 30);
    form.ShowProgress(-1, 500);
    form.ShowProgress(40, -1);
    EXPECT_EQ(form.ProgressBar1->maximum(), 120);
    EXPECT_EQ(form.ProgressBar1->value(), 30);
    form.ShowProgress(0, 500);
    EXPECT_EQ(form.ProgressBar1->maximum(), 120);
    EXPECT_EQ(form.ProgressBar1->value(), 0);
}

// A fresh showing after a finished update lets the operator update again.
TEST(FirmwareUpdateDialog, ShowingAgainStartsOver) {
    QtTestApp();
    TScriptedPrompter prompter;
    TUpdateForm form(prompter, WindowlessHost());
    form.Update.VersionText = "0373";
    form.SetUpdateEnabled(false);
    form.SetResultText("Firmware Update Finished", false);
    form.SetStepText("Firmware Update Finished");
    form.Update.Failed = false;
    form.Update.Attempts = 2;
    form.FormShow("QT000007");
    EXPECT_TRUE(form.UpdateButton->isEnabled());
    EXPECT_TRUE(form.Update.Failed);
    EXPECT_EQ(form.Update.Attempts, 0);
    EXPECT_EQ(form.Label2->text(), "QT000007");
    EXPECT_EQ(form.Label6->text(), "New Firmware Version : 0373");
    EXPECT_TRUE(form.Label3->text().isEmpty());
    EXPECT_TRUE(form.Label4->text().isEmpty());
    EXPECT_EQ(form.windowTitle(), "Firmware Updater");
}

}  // namespace
}  // namespace telvari::test
