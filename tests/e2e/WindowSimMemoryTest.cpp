#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <functional>
#include <utility>

#include "e2e/WindowSimFixture.h"
#include "programmers/isp/SmartUSB.h"
#include "ui/hexview/HexWindow.h"

namespace telvari::test {
namespace {

// Passes every byte on to the programmer's firmware and calls `sent` once,
// after the first write that begins with `command`.
class TWatchedFirmware final : public sim::TFirmwareModel {
public:
    TWatchedFirmware(std::shared_ptr<sim::TFirmwareModel> inner, std::uint8_t command, std::function<void()> sent)
        : inner_(std::move(inner)), command_(command), sent_(std::move(sent)) {}
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        inner_->OnWrite(data, reply);
        if (sent_ && !data.empty() && data.front() == command_) std::exchange(sent_, {})();
    }
    void OnReset() override { inner_->OnReset(); }

private:
    std::shared_ptr<sim::TFirmwareModel> inner_;
    std::uint8_t command_;
    std::function<void()> sent_;
};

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

// An aborted read leaves the bytes it read and none of those the image held
// before, and the caption does not call it read data.
TEST_F(WindowSim, AnAbortedReadKeepsNoneOfTheOldBytes) {
    const struct {
        const char* Action;
        TMemory Memory;
        std::vector<std::uint8_t>& Target;
    } cases[] = {
        {"ReadFlash", TMemory::Flash, TargetFlash()},
        {"ReadEEPROM", TMemory::EEPROM, firmware->Target().Eeprom()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        THexList& image = window->Image(c.Memory);
        for (std::uint32_t a = 0; a < image.GetSize(); ++a) image.SetValue(a, 0x18);
        image.FileName = dir.File("board.hex");
        window->SetCaptionInfo("FLASH board.hex");
        for (std::size_t a = 0; a < c.Target.size(); ++a) c.Target[a] = static_cast<std::uint8_t>(0x40 | (a & 0x3F));
        bool aborted = false;
        const QMetaObject::Connection hook =
            QObject::connect(window->ProgressBar(), &QProgressBar::valueChanged, window.get(), [&](int value) {
                if (value == 0 || aborted) return;
                aborted = true;
                prompter.Expect(TScriptedPrompter::TKind::YesNo, true);
                window->Action("ResetIt")->trigger();
            });
        window->Action(c.Action)->trigger();
        QObject::disconnect(hook);
        ASSERT_TRUE(aborted);
        EXPECT_EQ(LastLine(), "Operation Cancelled by user");

        std::uint32_t read = 0;
        while (read < image.GetSize() && image.GetValue(read) == c.Target[read]) ++read;
        EXPECT_GT(read, 0u);
        EXPECT_LT(read, image.GetSize());
        for (std::uint32_t a = read; a < image.GetSize(); ++a) ASSERT_EQ(image.GetValue(a), 0xFF) << "at " << a;
        EXPECT_TRUE(image.FileName.empty());
        EXPECT_FALSE(window->windowTitle().contains("Read Data")) << window->windowTitle().toStdString();
    }
}

TEST_F(WindowSim, AbortEndsTheWaitForASilentProgrammerAtOnce) {
    // At the slowest speed the wait for a block of Flash is computed for over half an hour.
    ProgrammerGlobals().SckSlowdown = 8;
    firmware->SetFault('b', {sim::TFirmwareFault::Kind::Silence});
    std::int64_t clickedAt = -1;
    bus.Device(0).Firmware = std::make_shared<TWatchedFirmware>(firmware, 'b', [&] {
        // The click waits in the event queue until the window, waiting for the
        // answer, lets events run.
        QMetaObject::invokeMethod(
            window.get(),
            [&] {
                clickedAt = clock.Peek();
                prompter.Expect(TScriptedPrompter::TKind::YesNo, true);
                QTest::mouseClick(window->ResetButton(), Qt::LeftButton);
            },
            Qt::QueuedConnection);
    });
    window->Action("ReadFlash")->trigger();
    EXPECT_GT(std::int64_t{ProgrammerGlobals().ReplyTimeout} * MicrosecondsPerEighth, std::int64_t{1800} * 1'000'000);
    ASSERT_GE(clickedAt, 0);
    EXPECT_LT(clock.Peek() - clickedAt, 1'000'000);
    EXPECT_EQ(LastLine(), "Operation Cancelled by user");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_FALSE(window->Busy());
    EXPECT_EQ(window->ResetButton()->text(), "Reset");

    // As after any abort, Reset brings the programmer back (searching its speed up
    // again) and the read goes through.
    prompter.Expect(TScriptedPrompter::TKind::Message);
    QTest::mouseClick(window->ResetButton(), Qt::LeftButton);
    EXPECT_EQ(prompter.Shown.back().Text, "ISP speed has been changed to 0");
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ATmega328")) << LastLine().toStdString();
    TargetFlash()[0x100] = 0x5A;
    window->Action("ReadFlash")->trigger();
    EXPECT_TRUE(LastLine().startsWith("Flash: Read Complete - ")) << LastLine().toStdString();
    EXPECT_EQ(window->Project->Flash.GetValue(0x100), 0x5A);
}

// A load refused before anything is read (a binary file one byte larger than the
// memory) marks every byte failed, and the shown view turns red at once: it keeps
// no green of the verify before it. Each memory, by its load and by its reload.
TEST_F(WindowSim, ARefusedBinaryLoadShowsEveryByteFailedAtOnce) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The digit colours the screen shows in the view's byte pane, as far as the
    // window has painted it: text on the white ground blends the colour into white.
    const auto shown = [this](TMemory memory) {
        QCoreApplication::processEvents();
        const THexWindow* view = window->Viewer(memory);
        const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
        const QPoint origin = view->viewport()->mapTo(window.get(), QPoint(0, 0));
        const int left = 4 + 9 * view->CharWidth();
        const int right = 4 + 57 * view->CharWidth();
        const int bottom = std::min(view->viewport()->height(), 4 + 4 * view->LineHeight());
        std::pair<int, int> greenRed{0, 0};
        for (int y = 4; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const QColor c = screen.pixelColor(origin + QPoint(x, y));
                if (c.green() > c.red() + 60 && c.red() == c.blue()) ++greenRed.first;
                if (c.red() > c.green() + 60 && c.green() == c.blue()) ++greenRed.second;
            }
        return greenRed;
    };
    const std::string fits = dir.File("fits.bin");
    const std::string large = dir.File("large.bin");
    const struct {
        const char* Name;
        TMemory Memory;
        const char* Load;
        const char* Program;
        const char* Verify;
        const char* Reload;
        bool ByReload;
    } cases[] = {
        {"Flash load", TMemory::Flash, "LoadFlash", "ProgramFlash", "VerifyFlash", "ReloadFlash", false},
        {"Flash reload", TMemory::Flash, "LoadFlash", "ProgramFlash", "VerifyFlash", "ReloadFlash", true},
        {"EEPROM load", TMemory::EEPROM, "LoadEEPROM", "ProgramEEPROM", "Verifyeeprom", "ReloadEEPROM", false},
        {"EEPROM reload", TMemory::EEPROM, "LoadEEPROM", "ProgramEEPROM", "Verifyeeprom", "ReloadEEPROM", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes;
        for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i * 5 + 1);
        WriteBytes(fits, bytes);
        prompter.ExpectFile(TScriptedPrompter::TKind::OpenFile, QString::fromStdString(fits));
        window->Action(c.Load)->trigger();
        for (const char* action : {"DeviceErase", c.Program, c.Verify}) window->Action(action)->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        window->ShowTab(window->Tab(c.Memory));
        ASSERT_GT(shown(c.Memory).first, 0) << "the verify shows no green";

        const std::string tooLarge(window->Image(c.Memory).GetSize() + 1, '\x5A');
        if (c.ByReload) {
            WriteBytes(fits, tooLarge);
            window->Action(c.Reload)->trigger();
        } else {
            WriteBytes(large, tooLarge);
            prompter.ExpectFile(TScriptedPrompter::TKind::OpenFile, QString::fromStdString(large));
            window->Action(c.Load)->trigger();
        }
        EXPECT_EQ(LastLine(), "File Load - Warning: file larger than device");
        EXPECT_EQ(window->Image(c.Memory).GetStatus(0), ps_failed);
        const auto [green, red] = shown(c.Memory);
        EXPECT_EQ(green, 0) << "the view still shows the verify's green";
        EXPECT_GT(red, 0) << "the view shows no failed byte";
    }
}

}  // namespace
}  // namespace telvari::test
