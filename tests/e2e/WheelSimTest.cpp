#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "e2e/WindowSimFixture.h"
#include "tests/ui/window/MouseActions.h"

namespace telvari::test {
namespace {

// The window on the screen with two simulated programmers, so that the
// programmer box offers a second one, a Flash image loaded and a project open.
class WheelSim : public WindowSim {
protected:
    void SetUp() override {
        WindowSim::SetUp();
        AddProgrammer("QT000002");
        window->Action("ResetIt")->trigger();
        ASSERT_EQ(window->ConnectionSelector()->count(), 2);
        window->show();
        window->activateWindow();
        Settle();
        ASSERT_TRUE(window->isActiveWindow());
        for (std::uint32_t a = 0; a < 64; ++a) window->Project->Flash.SetValue(a, static_cast<std::uint8_t>(a + 1));
        window->ProjectFileName = dir.File("board.prj");
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // What a selection would change.
    struct TState {
        std::string Device, Kind, Connection, Project;
        std::vector<std::uint8_t> Flash;
        int Lines = 0;
        int Page = 0;
        bool operator==(const TState&) const = default;
    };
    TState State() const {
        const THexList& flash = window->Project->Flash;
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t a = 0; a < flash.GetSize(); ++a) bytes.push_back(flash.GetValue(a));
        return {window->Project->Device->Name,
                window->Programmer->HardwareName,
                window->ConnectionSelector()->currentText().toStdString(),
                window->ProjectFileName,
                bytes,
                window->StatusList()->count(),
                window->Tabs()->currentIndex()};
    }
};

// With the pointer brought onto a selector of the tool bar, or onto the page
// tabs, that the operator never clicked, the wheel selects nothing: the device,
// the programmer kind and the programmer stay, the Flash image and the project
// with them, and no programmer is reopened. The focus the window gave the first
// selector when it opened is no choice either.
TEST_F(WheelSim, NotchOverASelectorNotChosenChangesNothing) {
    ASSERT_TRUE(window->HardwareSelector()->hasFocus());
    const std::pair<const char*, QWidget*> controls[] = {{"Hardware", window->HardwareSelector()},
                                                         {"Device", window->DeviceSelector()},
                                                         {"Programmer", window->ConnectionSelector()},
                                                         {"page tabs", window->Tabs()->tabBar()}};
    for (const auto& [name, control] : controls) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(control->isEnabled());
        for (const int angle : {-120, 120}) {
            const TState before = State();
            BringPointer(*control);
            WheelNotch(*control, angle);
            Settle();
            EXPECT_TRUE(State() == before) << "after a notch of " << angle;
            EXPECT_TRUE(bus.Device(0).Open);
        }
    }
}

// A running operation locks the selectors, and the focus of the one the operator
// had chosen passes on, to the page tabs; that is no choice of theirs.
TEST_F(WheelSim, FocusPassedOnByALockedSelectorIsNoChoice) {
    QComboBox& selector = *window->ConnectionSelector();
    ClickList(selector);
    ASSERT_TRUE(selector.hasFocus());
    window->Action("ResetIt")->trigger();
    Settle();
    QTabBar& tabs = *window->Tabs()->tabBar();
    ASSERT_TRUE(tabs.hasFocus());
    const TState before = State();
    BringPointer(tabs);
    WheelNotch(tabs, -120);
    Settle();
    EXPECT_TRUE(State() == before);
}

// The operator's own choice still works: the Device selector clicked and its
// list closed again, the pointer on it, one notch selects the next device.
TEST_F(WheelSim, NotchOverTheChosenDeviceSelectorSelectsTheNextDevice) {
    QComboBox& selector = *window->DeviceSelector();
    ASSERT_EQ(selector.currentText(), "ATmega328");
    ASSERT_EQ(selector.itemText(selector.currentIndex() + 1), "ATmega328PB");
    ClickList(selector);
    ASSERT_TRUE(selector.hasFocus());
    // The target still answers as an ATmega328; the operator keeps the device chosen.
    prompter.ExpectSwap(false, false);
    WheelNotch(selector, -120);
    Settle();
    EXPECT_EQ(window->Project->Device->Name, "ATmega328PB");
    EXPECT_EQ(selector.currentText(), "ATmega328PB");
}

}  // namespace
}  // namespace telvari::test
