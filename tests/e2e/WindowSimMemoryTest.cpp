#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

#include "e2e/WindowSimFixture.h"

namespace telvari::test {
namespace {

TEST_F(WindowSim, ProgramVerifyReadRoundTrip) {
    THexList& flash = window->Project->Flash;
    for (std::uint32_t a = 0; a < 1000; ++a) flash.SetValue(a, static_cast<std::uint8_t>(a * 13 + 5));
    flash.SetValue(20000, 0x5A);
    window->Action("DeviceErase")->trigger();
    window->Action("ProgramFlash")->trigger();
    ASSERT_TRUE(LastLine().startsWith("Flash: Programming Complete - ")) << LastLine().toStdString();
    for (std::uint32_t a = 0; a < flash.GetSize(); ++a) ASSERT_EQ(TargetFlash()[a], flash.GetValue(a)) << a;

    window->Action("VerifyFlash")->trigger();
    ASSERT_TRUE(LastLine().startsWith("Flash: Verify Complete - ")) << LastLine().toStdString();

    window->Action("ClearFlashBuffer")->trigger();
    window->Action("ReadFlash")->trigger();
    ASSERT_TRUE(LastLine().startsWith("Flash: Read Complete - ")) << LastLine().toStdString();
    for (std::uint32_t a = 0; a < flash.GetSize(); ++a) ASSERT_EQ(flash.GetValue(a), TargetFlash()[a]) << a;
    EXPECT_EQ(flash.GetValue(20000), 0x5A);
}

TEST_F(WindowSim, InjectedVerifyFailureEndsRed) {
    THexList& flash = window->Project->Flash;
    for (std::uint32_t a = 0; a < 256; ++a) flash.SetValue(a, static_cast<std::uint8_t>(a));
    window->Action("DeviceErase")->trigger();
    window->Action("ProgramFlash")->trigger();
    // A bit the target lost after programming.
    TargetFlash()[100] &= 0x0F;
    const int first = window->StatusList()->count();
    window->Action("VerifyFlash")->trigger();
    const QStringList lines = LinesFrom(first);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front(), "Flash: Verifying");
    EXPECT_TRUE(lines.mid(1, lines.size() - 2).join('\n').contains("64")) << lines.join('\n').toStdString();
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(window->HintLabel()->text(),
              "HINT: Verification can fail if your target is running slowly, you can change the programming speed "
              "from the setup screen");
    EXPECT_EQ(flash.GetStatus(100), ps_failed);
    EXPECT_FALSE(window->Busy());
}

TEST_F(WindowSim, AbortDuringReadStopsTheRead) {
    bool asked = false;
    QObject::connect(window->ProgressBar(), &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (value > 0 && !asked) {
            asked = true;
            prompter.Expect(TScriptedPrompter::TKind::YesNo, true);
            window->Action("ResetIt")->trigger();
        }
    });
    window->Action("ReadFlash")->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(LastLine(), "Operation Cancelled by user");
    EXPECT_FALSE(window->Busy());
    // The driver and the window both recover.
    window->Action("ResetIt")->trigger();
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ATmega328")) << LastLine().toStdString();
}

}  // namespace
}  // namespace telvari::test
