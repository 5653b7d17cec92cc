#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>

#include "e2e/WindowSimFixture.h"
#include "ui/hexview/HexWindow.h"

namespace telvari::test {
namespace {

TEST_F(WindowSim, StartUpDetectsTheSimulatedTarget) {
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ATmega328 with Signature: 1E950F - "))
        << LastLine().toStdString();
    EXPECT_EQ(window->HintLabel()->text(),
              "HINT: If the device signatures are incorrect please first check the speed in setup screen  Speed Set To " +
                  QString::number(ProgrammerGlobals().SckSlowdown));
    EXPECT_EQ(window->LampName(), "greenled1.jpg");
    EXPECT_EQ(window->HardwareSelector()->currentText(), "MORVEX ISP");
    EXPECT_EQ(window->DeviceSelector()->currentText().toStdString(), window->Project->Device->Name);
    EXPECT_EQ(window->ConnectionSelector()->currentText(), "QT000001");
    EXPECT_TRUE(window->CanOperate());
}

TEST_F(WindowSim, FirstRunOffersTheDeviceFoundAndSwitchesAfterTheConnect) {
    window->Deinitialize();
    window.reset();
    std::filesystem::remove_all(dir.Path() / "Vorla");
    ResetProgrammerGlobals();
    window = std::make_unique<TMainWindow>(prompter, dir.Path());
    // The kind's first device is an older one: its slow speed is searched up first.
    prompter.Expect(TScriptedPrompter::TKind::Message);
    prompter.ExpectSwap(true, false);
    window->RunCommand([this] { window->Initialize({}); });
    EXPECT_EQ(prompter.Shown.back().Text, "ATmega328 detected.\r\n\r\nWould you like to swap to this device?");
    EXPECT_EQ(window->Project->Device->Name, "ATmega328");
    EXPECT_EQ(window->DeviceSelector()->currentText(), "ATmega328");
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ATmega328 with Signature: 1E950F - "));
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(window->CanOperate());
}

// The slow-speed hint belongs to the older devices alone: a newer last device
// with another target attached never shows it, not even while the swap is offered.
TEST_F(WindowSim, StartUpShowsTheOlderDeviceHintOnlyForAnOlderDevice) {
    const struct {
        const char* lastDevice;
        bool older;
    } cases[] = {{"ATmega168/A/P/PA", false}, {"ATtiny85", false}, {"ATtiny12", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastDevice);
        window->Deinitialize();
        window.reset();
        ResetProgrammerGlobals();
        window = std::make_unique<TMainWindow>(prompter, dir.Path());
        window->Settings->SetValue("ENVIRONMENT", "LASTDEVICE", c.lastDevice, 1);
        window->Settings->Save(std::string(RegistryBaseKey) + "\\GLOBAL", false, 1);
        if (c.older) prompter.Expect(TScriptedPrompter::TKind::Message);
        prompter.ExpectSwap(false, false);
        QStringList hints;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (hints.isEmpty() || hints.back() != window->HintLabel()->text()) hints << window->HintLabel()->text();
        });
        watch.start(0);
        window->RunCommand([this] { window->Initialize({}); });
        EXPECT_EQ(hints.contains("HINT: A slower speed has been selected because an older device was selected"), c.older)
            << hints.join(" | ").toStdString();
        EXPECT_EQ(window->Project->Device->Name, c.lastDevice);
        EXPECT_TRUE(prompter.Done());
    }
}

TEST_F(WindowSim, KindWithoutItsProgrammerFailsRedAndSwitchingBackWorks) {
    const auto choose = [this](const char* kind) {
        window->HardwareSelector()->setCurrentText(kind);
        emit window->HardwareSelector()->activated(window->HardwareSelector()->currentIndex());
    };
    // Only an ISP programmer is attached: the TPI driver gets no answer.
    choose("MORVEX TPI");
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX TPI");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(window->HardwareSelector()->isEnabled());
    // The TPI device is no ISP device: the ISP kind's first (older) device is taken,
    // its speed searched up, and the device found is offered.
    prompter.Expect(TScriptedPrompter::TKind::Message);
    prompter.ExpectSwap(true, false);
    choose("MORVEX ISP");
    EXPECT_EQ(window->Project->Device->Name, "ATmega328");
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ATmega328 with Signature: 1E950F - "))
        << LastLine().toStdString();
    EXPECT_EQ(window->LampName(), "greenled1.jpg");
}

TEST_F(WindowSim, DeviceSwitchReconnects) {
    // The target is not the device chosen: the driver offers to swap back.
    prompter.ExpectSwap(false, false);
    window->DeviceSelector()->setCurrentText("ATmega328PB");
    emit window->DeviceSelector()->activated(window->DeviceSelector()->currentIndex());
    EXPECT_EQ(window->Project->Device->Name, "ATmega328PB");
    EXPECT_TRUE(LastLine().contains("Detected Device: ATmega328 with Signature: 1E950F")) << LastLine().toStdString();
    EXPECT_FALSE(window->Busy());
}

// Every control of the tool bar and the status panel lies whole inside the window
// at its default size, and none overlaps another.
TEST_F(WindowSim, DefaultSizeShowsEveryControlWhole) {
    const int lines = window->StatusList()->count();
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->StatusList()->count(), lines) << "showing the window does not start it again";
    // The designed size, wider where the dump's font needs it: the character pane is never cut off.
    EXPECT_EQ(window->height(), 655);
    EXPECT_GE(window->width(), 629);
    const THexWindow* dump = window->Viewer(TMemory::Flash);
    EXPECT_GE(dump->viewport()->width(), 73 * dump->CharWidth() + 8);
    const auto* bar = window->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    std::vector<QRect> placed;
    for (QWidget* control : std::initializer_list<QWidget*>{
             window->HardwareSelector(), window->DeviceSelector(), window->ConnectionSelector(), window->SetupButton(),
             window->ResetButton(), window->StatusLabel(), window->HintLabel(), window->ProgressBar()}) {
        EXPECT_TRUE(control->isVisible()) << control->metaObject()->className();
        const QRect box(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(window->rect().contains(box)) << control->metaObject()->className();
        EXPECT_GE(control->width(), control->minimumSizeHint().width()) << control->metaObject()->className();
        for (const QRect& other : placed) EXPECT_FALSE(box.intersects(other)) << control->metaObject()->className();
        placed.push_back(box);
    }
    const QTabBar* tabs = window->Tabs()->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabVisible(i)) {
            EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << i;
        }
    }
    if (const char* shot = std::getenv("TELVARI_SCREENSHOT")) window->grab().save(shot);
}

}  // namespace
}  // namespace telvari::test
