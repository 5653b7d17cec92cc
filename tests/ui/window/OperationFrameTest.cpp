#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/window/WindowFixture.h"

namespace telvari::test {
namespace {

using Frame = WindowTest;

TEST_F(Frame, StatusMessageRules) {
    struct Case {
        const char* msg;
        std::uint8_t flags;
        const char* hint;
        const char* shown;
        const char* listed;  // nullptr: no line added
        const char* hintLine;
        const char* lamp;
    };
    const Case cases[] = {
        {"Done\rsecond line", 1, " ", "Done", "Done", "HINT:  ", "greenled1.jpg"},
        {"Verify failed!at 0x10", 4, "", "Verify failed", "Verify failed - at 0x10", "HINT:  ", "redled1.jpg"},
        {"", 2, "A slower speed has been selected because an older device was selected", "", nullptr,
         "HINT: A slower speed has been selected because an older device was selected", "orangeled1.jpg"},
        {"Plain", 0, "kept", "Plain", "Plain", "HINT: kept", "orangeled1.jpg"},
        {"a!b!c", 4, "", "a", "a - b!c", "HINT: kept", "redled1.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        const int before = window->StatusList()->count();
        window->SetStatusMessage(c.msg, c.flags, c.hint);
        EXPECT_EQ(window->StatusLabel()->text(), c.shown);
        EXPECT_EQ(Status(), c.shown);
        EXPECT_EQ(Hint(), c.hintLine);
        EXPECT_EQ(window->LampName(), c.lamp);
        if (c.listed) {
            ASSERT_EQ(window->StatusList()->count(), before + 1);
            EXPECT_EQ(LastLine(), c.listed);
        } else {
            EXPECT_EQ(window->StatusList()->count(), before);
        }
    }
    window->SetStatusMessage("", 1, "");
}

TEST_F(Frame, EndOpShowsMinutesAndSeconds) {
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {{7000, "00:07"}, {59900, "00:59"}, {125000, "02:05"}, {3600000, "60:00"}, {6000000, "100:00"}};
    for (const auto& c : cases) {
        window->StartOp("Working", "");
        clock.Advance(c.ms * 1000);
        window->EndOp("Finished", " ");
        EXPECT_EQ(LastLine().toStdString(), std::string("Finished - ") + c.text);
        EXPECT_EQ(window->OpSeconds, 0u);
    }
}

TEST_F(Frame, AutoProgramRunAddsUpAndShowsTotal) {
    window->AutoProgramRunning = true;
    for (int step = 0; step < 2; ++step) {
        window->StartOp("Step", "");
        clock.Advance(30'000'000);
        window->EndOp("Step done", "");
    }
    EXPECT_EQ(window->TotalSeconds, 60u);
    window->ShowTotalTime = true;
    window->StartOp("Last", "");
    window->EndOp("Run done", "");
    EXPECT_EQ(LastLine(), "Run done - 01:00");
    EXPECT_EQ(window->TotalSeconds, 0u);
}

TEST_F(Frame, StartAndEndLockAndUnlockTheWindow) {
    Start();
    ASSERT_TRUE(window->CanOperate());
    window->StartProgressOp("Flash: Programming");
    EXPECT_TRUE(window->Busy());
    EXPECT_FALSE(window->CanOperate());
    EXPECT_EQ(window->ResetButton()->text(), "Abort");
    EXPECT_FALSE(window->DeviceSelector()->isEnabled());
    EXPECT_FALSE(window->HardwareSelector()->isEnabled());
    EXPECT_FALSE(window->SetupButton()->isEnabled());
    EXPECT_EQ(window->LampName(), "orangeled1.jpg");
    for (const char* name : {"ProgramFlash", "ReadFlash", "DeviceErase", "ResetTarget", "ClearUserBuffer", "Quickfind"})
        EXPECT_FALSE(window->Action(name)->isEnabled()) << name;
    EXPECT_TRUE(window->Action("ResetIt")->isEnabled());

    window->EndOp("Flash: Programming Complete", " ");
    EXPECT_FALSE(window->Busy());
    EXPECT_EQ(window->ResetButton()->text(), "Reset");
    EXPECT_TRUE(window->DeviceSelector()->isEnabled());
    EXPECT_TRUE(window->SetupButton()->isEnabled());
    EXPECT_EQ(window->LampName(), "greenled1.jpg");
    for (const char* name : {"ProgramFlash", "ReadFlash", "DeviceErase", "ResetTarget", "ClearUserBuffer", "Quickfind"})
        EXPECT_TRUE(window->Action(name)->isEnabled()) << name;
}

TEST_F(Frame, HoldKeepsTheWindowBusyAcrossInnerSteps) {
    Start();
    {
        TMainWindow::THold hold(*window);
        window->StartOp("Step one", "");
        window->EndOp("Step one done", "");
        EXPECT_TRUE(window->Busy());
        EXPECT_FALSE(window->Action("ProgramFlash")->isEnabled());
        EXPECT_EQ(LastLine(), "Step one done - 00:00");
        window->StartOp("Step two", "");
        window->EndOp("Step two done", "");
        EXPECT_TRUE(window->Busy());
    }
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(window->Action("ProgramFlash")->isEnabled());
}

TEST_F(Frame, FailurePopsUpOnlyWithPopUpWarnings) {
    Start();
    window->StartOp("x", "");
    window->FailOp("Bad thing", "Try again");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(Hint(), "HINT: Try again");
    EXPECT_FALSE(window->Busy());

    window->SetViewOption(TViewOption::PopUpWarnings, true);
    prompter.Expect(TScriptedPrompter::TKind::Message);
    Target().Calls.clear();
    window->StartOp("x", "");
    window->FailOp("Bad thing", "");
    ASSERT_EQ(prompter.Shown.back().Text, "Bad thing");
    EXPECT_EQ(Target().Calls, (std::vector<std::string>{"ErrorSignalOn", "ErrorSignalOff"}));
}

TEST_F(Frame, CentralHandlerReportsEachClass) {
    Start();
    // Only the report counts here; the update a mismatch starts has tests of its own.
    window->FirmwareUpdateRequired = nullptr;
    struct Case {
        std::function<void()> raise;
        const char* line;
        const char* hint;  // nullptr: the hint line stays as it was
    };
    const Case cases[] = {
        {[] { throw EISPException("No reply", "MORVEX ISP", "Check the cable"); }, "No reply: MORVEX ISP",
         "HINT: Check the cable"},
        {[] { throw EISPException("No reply", "", "Check the cable"); }, "No reply", nullptr},
        {[] { throw EAbortOp("Operation Aborted"); }, "Operation Cancelled by user", nullptr},
        // The "!" separates a detail, even where it ends the text.
        {[] { throw EAbortOp("Project file specified in commandline not found!"); },
         "Project file specified in commandline not found", nullptr},
        {[] { throw EVerifyError("Flash Verify Failed"); }, "Flash Verify Failed",
         "HINT: Verification can fail if your target is running slowly, you can change the programming speed from "
         "the setup screen"},
        {[] { throw ETargetNotFound("Target not found", "own hint"); }, "Target not found",
         "HINT: Only Erase Function and Auto Program Erase work on locked device"},
        {[] { throw EBadCheckSum("Bad CheckSum"); }, "Error: Bad CheckSum", nullptr},
        {[] { throw std::runtime_error("Access violation at 0"); }, "Error: Size Error With Memory", nullptr},
        {[] { throw std::out_of_range("List index out of bounds (5)"); }, "Error: Size Error With List", nullptr},
        {[] { throw EFirmwareMisMatch("Firmware mismatch 0370"); }, "Firmware Update Required", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        window->HintLabel()->setText("previous");
        window->SessionHeld = true;
        window->RunCommand([&] {
            window->StartOp("Working", "");
            window->SetAbortEnabled(false);
            c.raise();
        });
        EXPECT_EQ(LastLine(), c.line);
        EXPECT_EQ(Hint(), c.hint ? c.hint : "previous");
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_FALSE(window->Busy());
        EXPECT_FALSE(window->SessionHeld);
        EXPECT_TRUE(window->ReconnectBeforeAutoProgram);
        EXPECT_TRUE(window->Action("ResetIt")->isEnabled());
        EXPECT_TRUE(window->Action("ProgramFlash")->isEnabled());
    }
}

TEST_F(Frame, FirmwareMismatchRunsTheUpdateAndReportsItsFailure) {
    Start();
    int updates = 0;
    window->FirmwareUpdateRequired = [&] {
        ++updates;
        throw EFirmwareMisMatch("still old");
    };
    prompter.Expect(TScriptedPrompter::TKind::Message);
    window->RunCommand([] { throw EFirmwareMisMatch("Firmware mismatch 0370"); });
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(prompter.Shown.back().Caption, "Firmware Update Required");
    EXPECT_EQ(StatusLines().mid(StatusLines().size() - 2),
              (QStringList{"Firmware Update Required", "Firmware Update Failed"}));
}

TEST_F(Frame, SilentAbortUnlocksWithoutReport) {
    Start();
    const int lines = window->StatusList()->count();
    window->RunCommand([&] {
        window->StartOp("Loading", "");
        throw EAbort();
    });
    EXPECT_FALSE(window->Busy());
    EXPECT_EQ(window->ResetButton()->text(), "Reset");
    EXPECT_EQ(window->StatusList()->count(), lines + 1);
}

TEST_F(Frame, SerialNumberIsLoweredOnceForAFailureInsideAnIncrementingRun) {
    Start();
    int rollbacks = 0;
    window->RollBackSerialNumber = [&] { ++rollbacks; };
    window->Settings->SetValue("AUTOPROGRAM", "9", true, 1);
    window->AutoProgramRunning = true;
    window->SerialIncremented = true;
    window->RunCommand([] { throw EVerifyError("x"); });
    window->RunCommand([] { throw EVerifyError("x"); });
    EXPECT_EQ(rollbacks, 1);

    window->AutoProgramRunning = false;
    window->SerialIncremented = true;
    window->RunCommand([] { throw EVerifyError("x"); });
    EXPECT_EQ(rollbacks, 1);
}

TEST_F(Frame, DriverWaitsSeeAnAbortOnlyWhileTheOperationMayBeAborted) {
    Start();
    TProgrammerHost& host = window->Host();
    window->StartProgressOp("Reading");
    EXPECT_FALSE(host.AbortRequested());
    prompter.Expect(TScriptedPrompter::TKind::YesNo, true);
    Trigger("ResetIt");
    EXPECT_TRUE(host.AbortRequested());
    // Flash programming turns Abort off; an abort asked before must not cut it inside a wait.
    window->SetAbortEnabled(false);
    EXPECT_FALSE(host.AbortRequested());
    window->SetAbortEnabled(true);
    window->EndOp("", "");
    EXPECT_FALSE(host.AbortRequested());
}

TEST_F(Frame, ProgressMovesTheBarAndRaisesOnAbort) {
    window->StartProgressOp("Reading");
    window->UpdateProgress(5, 20);
    EXPECT_EQ(window->ProgressBar()->maximum(), 20);
    EXPECT_EQ(window->ProgressBar()->value(), 5);
    window->UpdateProgress(-1, 7);
    EXPECT_EQ(window->ProgressBar()->value(), 5);
    window->UpdateProgress(0, 7);
    EXPECT_EQ(window->ProgressBar()->value(), 0);
    window->AbortRequested = true;
    EXPECT_THROW(window->UpdateProgress(6, 20), EAbortOp);
}

TEST_F(Frame, ProgressBurstShowsItsEndAtOnce) {
    window->StartProgressOp("Writing");
    window->UpdateProgress(1, 400);
    // A driver reporting page after page faster than anyone can see: the bar
    // waits for its next turn, but never for the end of the run.
    for (int page = 2; page < 400; ++page) window->UpdateProgress(page, 400);
    EXPECT_LT(window->ProgressBar()->value(), 399);
    window->UpdateProgress(400, 400);
    EXPECT_EQ(window->ProgressBar()->value(), 400);
    clock.Advance(40000);
    window->UpdateProgress(7, 20);
    EXPECT_EQ(window->ProgressBar()->maximum(), 20);
    EXPECT_EQ(window->ProgressBar()->value(), 7);
}

TEST_F(Frame, ShortenTextCutsTheMiddle) {
    std::string text;
    for (int i = 0; i < 80; ++i) text += static_cast<char>('A' + i % 26);
    const std::string shortened = TMainWindow::ShortenText(text, 72);
    EXPECT_EQ(shortened.size(), 72u);
    EXPECT_EQ(shortened, text.substr(0, 32) + "(...)" + text.substr(45));
    EXPECT_EQ(TMainWindow::ShortenText("short", 72), "short");
    EXPECT_EQ(TMainWindow::ShortenText(text, 6).size(), 6u);
}

TEST_F(Frame, ClearStatusEmptiesTheList) {
    window->SetStatusMessage("one", 0, "");
    Trigger("statusClear");
    EXPECT_EQ(window->StatusList()->count(), 0);
}

}  // namespace
}  // namespace telvari::test
