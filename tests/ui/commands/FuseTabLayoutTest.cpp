#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <optional>

#include "tests/ui/window/MouseActions.h"
#include "tests/fuses/forms/WidgetShown.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/commands/PlugAndProgCommands.h"
#include "ui/dialogs/PlugAndProgForm.h"

namespace telvari {
namespace {

// The window on the screen at its default size, showing the fuse tab of the
// device chosen. Nothing here depends on the sizes of the desktop's fonts: the
// checks compare the controls with each other.
class FuseTabLayoutTest : public test::CommandsWindowFixture {
protected:
    // The first show runs the deferred start-up, which selects the last device;
    // the device of the test is chosen after it.
    void Show(const char* device, const char* kind) {
        window->show();
        Settle();
        Select(device, kind);
        window->Tabs()->setCurrentWidget(window->FuseTab());
        Settle();
        ASSERT_EQ(window->Project->Device->Name, device);
    }
    // The focus, and with it a list the operator chose, exists only in the active window.
    void Activate() {
        window->activateWindow();
        Settle();
        ASSERT_TRUE(window->isActiveWindow());
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    QWidget& Editor() const { return window->FuseForm ? *window->FuseForm : *window->UpdiFuseForm; }
    QScrollArea& Page() const {
        auto* page = window->FuseTab()->findChild<QScrollArea*>();
        EXPECT_NE(page, nullptr);
        return *page;
    }
    static void Notch(const QWidget& under, int angle) {
        test::WheelNotch(under, angle);
        Settle();
    }
    // The bytes Program Fuses (and, for the classic editors, Program Lockbits)
    // write from the editor as it stands.
    std::vector<std::uint8_t> Written() {
        Trigger("ProgramFuses");
        if (window->UpdiFuseForm) {
            const TUpdiFuseValues& fuses = Programmer().TargetUpdiFuses;
            return {fuses.Fuse.begin(), fuses.Fuse.end()};
        }
        Trigger("ProgramLockbits");
        return {Programmer().LowFuse, Programmer().HighFuse, Programmer().ExtFuse, Programmer().Lock};
    }
    // The page's controls that a wheel notch would change: the drop-down lists and
    // the side tabs of the editors that have them.
    std::vector<QWidget*> WheelControls() const {
        std::vector<QWidget*> controls;
        for (QWidget* control : Page().widget()->findChildren<QWidget*>())
            if ((qobject_cast<QComboBox*>(control) || qobject_cast<QTabBar*>(control)) && control->isVisible())
                controls.push_back(control);
        return controls;
    }
    // The operator moves the focus into the control with Tab.
    static void TabInto(const QWidget& control) {
        for (int presses = 0; presses < 100 && !control.hasFocus(); ++presses) {
            QWidget* from = QApplication::focusWidget();
            ASSERT_NE(from, nullptr);
            QTest::keyClick(from, Qt::Key_Tab);
        }
        Settle();
        ASSERT_TRUE(control.hasFocus());
    }
    // The operator chooses the control: a list by a click (its list opens and is
    // closed again), the side tabs with Tab.
    static void Choose(QWidget& control) {
        if (!qobject_cast<QComboBox*>(&control)) {
            TabInto(control);
            return;
        }
        test::ClickList(static_cast<QComboBox&>(control));
        ASSERT_TRUE(control.hasFocus());
    }
    // The pointer moved to `global` and left there.
    void PointTo(QPoint global) {
        QTest::mouseMove(window.get(), window->mapFromGlobal(global));
        Settle();
    }
    void NotchAt(QPoint global, int angle) {
        test::WheelNotchAt(*window, global, angle);
        Settle();
    }
    static bool Under(const QWidget& control, QPoint global) {
        return control.rect().contains(control.mapFromGlobal(global));
    }
    // Where the page starts, which way a notch takes the control off the pointer
    // and at what height the pointer rests on the page, so that the notch back
    // brings the control under it, on a page that moves `step` a notch.
    struct TCarry {
        int Start;
        bool Down;
        int Y;
    };
    std::optional<TCarry> CarryPlan(const QWidget& control, int step) const {
        const QScrollArea& page = Page();
        const int max = page.verticalScrollBar()->maximum();
        const int top = control.mapTo(page.widget(), QPoint(0, 0)).y();
        const int bottom = top + control.height() - 1;
        const auto covers = [&](int value, int y) { return top - value <= y && y <= bottom - value; };
        for (const bool down : {true, false}) {
            for (int start = 0; start <= max; ++start) {
                const int away = std::clamp(start + (down ? step : -step), 0, max);
                if (away == start || std::clamp(away + (down ? -step : step), 0, max) != start) continue;
                for (int y = 2; y < page.viewport()->height() - 2; ++y)
                    if (covers(start, y) && !covers(away, y)) return TCarry{start, down, y};
            }
        }
        return std::nullopt;
    }
    // A point on the page, at its left edge, that is not on the control.
    QPoint Beside(const QWidget& control) const {
        const QWidget& viewport = *Page().viewport();
        for (int y = 2; y < viewport.height() - 2; ++y) {
            const QPoint point = viewport.mapToGlobal(QPoint(1, y));
            if (!Under(control, point)) return point;
        }
        ADD_FAILURE() << "the control covers the page's edge";
        return {};
    }
    static int Index(const QWidget& control) {
        if (const auto* list = qobject_cast<const QComboBox*>(&control)) return list->currentIndex();
        return static_cast<const QTabBar&>(control).currentIndex();
    }
};

const struct TEditorCase {
    const char* Device;
    const char* Kind;
} EditorCases[] = {{"ATmega328", "MORVEX ISP"}, {"AVR128DA48", "MORVEX UPDI"}};

// At the window's default size the editor's buttons are in view, no group runs
// past the right edge, and the side tabs show their captions whole; the groups
// may scroll up and down.
TEST_F(FuseTabLayoutTest, EditorsFitThePageAtTheDefaultSize) {
    const TEditorCase cases[] = {{"ATmega328", "MORVEX ISP"},  {"ATmega2560", "MORVEX ISP"},
                                 {"ATmega1281", "MORVEX ISP"}, {"ATtiny12", "MORVEX ISP"},
                                 {"ATtiny10", "MORVEX TPI"},   {"AVR128DA48", "MORVEX UPDI"}};
    for (const TEditorCase& c : cases) {
        SCOPED_TRACE(c.Device);
        Show(c.Device, c.Kind);
        const QWidget& page = *window->FuseTab();
        int buttons = 0;
        for (const QPushButton* button : Editor().findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            ++buttons;
            EXPECT_TRUE(test::ShownWhole(*button, page, Qt::Horizontal | Qt::Vertical)) << button->text().toStdString();
        }
        EXPECT_EQ(buttons, 4);
        for (const QGroupBox* group : Editor().findChildren<QGroupBox*>())
            if (group->isVisible())
                EXPECT_TRUE(test::ShownWhole(*group, page, Qt::Horizontal)) << group->title().toStdString();
        for (const QTabBar* tabs : Editor().findChildren<QTabBar*>()) {
            EXPECT_TRUE(test::ShownWhole(*tabs, page, Qt::Horizontal));
            EXPECT_EQ(test::CutTabCaption(*tabs).toStdString(), "");
        }
    }
}

// Each option list is as tall as its items: all show, and no room is left empty.
TEST_F(FuseTabLayoutTest, OptionListsAreSizedToTheirItems) {
    for (const TEditorCase& c : EditorCases) {
        SCOPED_TRACE(c.Device);
        Show(c.Device, c.Kind);
        int lists = 0;
        for (const QListWidget* list : Editor().findChildren<QListWidget*>()) {
            if (!list->isVisibleTo(&Editor()) || list->count() == 0) continue;
            ++lists;
            SCOPED_TRACE(list->objectName().toStdString());
            const QRect last = list->visualItemRect(list->item(list->count() - 1));
            const QRect view = list->viewport()->rect();
            EXPECT_TRUE(view.contains(last)) << "the last item shows whole";
            EXPECT_LT(view.bottom() - last.bottom(), last.height()) << "no empty row below it";
        }
        if (std::string(c.Kind) == "MORVEX ISP") EXPECT_GT(lists, 0);
    }
}

// The UPDI editor's groups flow into rows as wide as the page, so none is cut
// off at the right and nothing needs scrolling sideways.
TEST_F(FuseTabLayoutTest, UpdiEditorIsNoWiderThanItsPage) {
    Show("AVR128DA48", "MORVEX UPDI");
    const QScrollArea& page = Page();
    EXPECT_EQ(page.horizontalScrollBar()->maximum(), 0);
    const QWidget* viewport = page.viewport();
    for (const char* name : {"lockbit", "oscFreq", "mvsyscfg"}) {
        const auto* control = Editor().findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name;
        const QRect placed(control->mapTo(viewport, QPoint(0, 0)), control->size());
        EXPECT_LE(placed.right(), viewport->width()) << name;
    }
}

const TEditorCase WheelCases[] = {
    {"AT90S2313", "MORVEX ISP"}, {"ATmega163", "MORVEX ISP"}, {"ATtiny12", "MORVEX ISP"}, {"ATtiny22", "MORVEX ISP"},
    {"AT90S4433", "MORVEX ISP"}, {"ATmega103", "MORVEX ISP"}, {"ATmega328", "MORVEX ISP"}, {"ATtiny10", "MORVEX TPI"},
    {"ATtiny1614", "MORVEX UPDI"}};

// The wheel over a list the operator has not chosen scrolls the page, where the
// page scrolls, and leaves the list, and so the bytes the fuse commands write, as
// they were. The side tabs of the editors that have them are held alike, and the
// lists of each of their pages are tried.
TEST_F(FuseTabLayoutTest, WheelOverAListNotChosenScrollsThePage) {
    for (const TEditorCase& c : WheelCases) {
        SCOPED_TRACE(c.Device);
        Show(c.Device, c.Kind);
        Activate();
        const std::vector<std::uint8_t> before = Written();
        QScrollBar& scroll = *Page().verticalScrollBar();
        auto* pages = Page().widget()->findChild<QTabWidget*>();
        for (int shown = 0; shown < (pages ? pages->count() : 1); ++shown) {
            if (pages) {
                Page().ensureWidgetVisible(pages->tabBar());
                QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(shown).center());
                Settle();
                ASSERT_EQ(pages->currentIndex(), shown);
            }
            const std::vector<QWidget*> controls = WheelControls();
            ASSERT_FALSE(controls.empty());
            // The smallest editors need no scrolling; there the wheel changes nothing.
            const bool scrolls = scroll.maximum() > 0;
            for (QWidget* control : controls) {
                SCOPED_TRACE(control->objectName().toStdString());
                Page().ensureWidgetVisible(control);
                const int index = Index(*control);
                const int position = scroll.value();
                const bool down = position < scroll.maximum();
                Notch(*control, down ? -120 : 120);
                EXPECT_EQ(Index(*control), index);
                EXPECT_FALSE(control->hasFocus());
                EXPECT_EQ(scroll.value() != position, scrolls) << "the page scrolled";
                EXPECT_EQ(scroll.value() > position, scrolls && down);
            }
        }
        EXPECT_EQ(Written(), before);
    }
}

// A list the operator clicked or tabbed into, with the pointer brought onto it,
// takes the wheel, and the page stays.
TEST_F(FuseTabLayoutTest, WheelChangesTheControlTheOperatorChose) {
    const struct {
        TEditorCase Editor;
        const char* Control;
        bool Click;
    } cases[] = {{{"AT90S2313", "MORVEX ISP"}, "SecuritySelector", true},
                 {{"ATmega163", "MORVEX ISP"}, "BootSize", true},
                 {{"ATmega163", "MORVEX ISP"}, "BootSize", false},
                 {{"ATtiny12", "MORVEX ISP"}, "ClockSource", false},
                 {{"ATmega328", "MORVEX ISP"}, "ClockSource", true},
                 {{"ATmega328", "MORVEX ISP"}, "qt_tabwidget_tabbar", false},
                 {{"ATtiny1614", "MORVEX UPDI"}, "BODdetlevel", true},
                 {{"ATtiny1614", "MORVEX UPDI"}, "rstPinCfg", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Editor.Device) + " " + c.Control + (c.Click ? " clicked" : " tabbed into"));
        Show(c.Editor.Device, c.Editor.Kind);
        Activate();
        auto* control = Page().widget()->findChild<QWidget*>(c.Control);
        ASSERT_NE(control, nullptr);
        Page().ensureWidgetVisible(control);
        if (c.Click) {
            test::ClickList(*static_cast<QComboBox*>(control));
        } else {
            TabInto(*control);
            test::BringPointer(*control);
        }
        Settle();
        ASSERT_TRUE(control->hasFocus());
        const int index = Index(*control);
        const int position = Page().verticalScrollBar()->value();
        const bool down = index == 0;
        Notch(*control, down ? -120 : 120);
        EXPECT_EQ(Index(*control), index + (down ? 1 : -1));
        EXPECT_EQ(Page().verticalScrollBar()->value(), position);
    }
}

// A list the operator chose stays as chosen when the page, scrolled with the
// pointer resting on it, carries the list under the pointer: the notches go on
// scrolling the page, and the bytes the fuse commands write stay. Each control is
// carried off the pointer by a notch over the page beside it and back under the
// pointer, now resting where the control was, by a notch the other way.
TEST_F(FuseTabLayoutTest, ChosenListCarriedUnderThePointerKeepsScrollingThePage) {
    for (const TEditorCase& c : WheelCases) {
        SCOPED_TRACE(c.Device);
        Show(c.Device, c.Kind);
        Activate();
        // Low enough that the larger editors scroll; the smallest carry nothing.
        window->resize(window->width(), 300);
        Settle();
        QScrollArea& page = Page();
        QScrollBar& scroll = *page.verticalScrollBar();
        if (scroll.maximum() == 0) continue;
        const std::vector<std::uint8_t> before = Written();
        const QWidget& viewport = *page.viewport();
        scroll.setValue(0);
        const QPoint middle = viewport.mapToGlobal(viewport.rect().center());
        PointTo(middle);
        NotchAt(middle, -120);
        const int step = scroll.value();
        ASSERT_GT(step, 0);
        auto* pages = page.widget()->findChild<QTabWidget*>();
        for (int shown = 0; shown < (pages ? pages->count() : 1); ++shown) {
            if (pages) {
                page.ensureWidgetVisible(pages->tabBar());
                QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(shown).center());
                Settle();
                ASSERT_EQ(pages->currentIndex(), shown);
            }
            for (QWidget* control : WheelControls()) {
                SCOPED_TRACE(control->objectName().toStdString());
                page.ensureWidgetVisible(control);
                Choose(*control);
                const int index = Index(*control);
                const std::optional<TCarry> carry = CarryPlan(*control, step);
                ASSERT_TRUE(carry.has_value());
                scroll.setValue(carry->Start);
                const int across = control->mapTo(&viewport, control->rect().center()).x();
                const QPoint spot = viewport.mapToGlobal(QPoint(across, carry->Y));
                ASSERT_TRUE(Under(*control, spot));
                const QPoint beside = Beside(*control);

                PointTo(beside);
                NotchAt(beside, carry->Down ? -120 : 120);
                PointTo(spot);
                ASSERT_FALSE(Under(*control, spot));
                NotchAt(spot, carry->Down ? 120 : -120);
                ASSERT_EQ(scroll.value(), carry->Start);
                ASSERT_TRUE(Under(*control, spot)) << "the page carried the control under the pointer";

                NotchAt(spot, carry->Down ? 120 : -120);
                EXPECT_EQ(Index(*control), index);
                EXPECT_TRUE(control->hasFocus());
                const bool scrolls = carry->Down ? carry->Start > 0 : carry->Start < scroll.maximum();
                EXPECT_EQ(scroll.value() != carry->Start, scrolls) << "the page scrolled on";
            }
        }
        EXPECT_EQ(Written(), before);
    }
}

// Program Fuses and Read Fuses from the editor's own buttons leave the page where
// the operator had scrolled it.
TEST_F(FuseTabLayoutTest, ScrollPositionStaysAfterProgramAndReadFuses) {
    for (const TEditorCase& c : EditorCases) {
        SCOPED_TRACE(c.Device);
        Show(c.Device, c.Kind);
        // Low enough that every editor scrolls.
        window->resize(window->width(), 300);
        Settle();
        QScrollBar& scroll = *Page().verticalScrollBar();
        ASSERT_GT(scroll.maximum(), 0);
        scroll.setValue(scroll.maximum());
        const int position = scroll.value();
        for (const char* button : {"Button1", "Button2"}) {
            SCOPED_TRACE(button);
            auto* command = Editor().findChild<QPushButton*>(button);
            ASSERT_NE(command, nullptr);
            QTest::mouseClick(command, Qt::LeftButton);
            Settle();
            EXPECT_TRUE(LastStatusLine().find(" - 00:00") != std::string::npos) << LastStatusLine();
            EXPECT_EQ(scroll.value(), position);
        }
        window->hide();
    }
}

// The auto-program options and the plug-and-program window open over the middle
// of the main window, at the size their contents need.
TEST_F(FuseTabLayoutTest, DialogsOpenCentredOnTheMainWindow) {
    Show("ATmega328", "MORVEX ISP");
    window->move(40, 30);
    Settle();
    const QPoint middle = window->geometry().center();
    QRect options;
    QSize optionsNeed;
    prompter.OnDialog = [&](QDialog& dialog) {
        options = dialog.geometry();
        optionsNeed = dialog.sizeHint().expandedTo(dialog.minimumSizeHint());
        return QDialog::Rejected;
    };
    Trigger("AutoProgramOptions");
    ASSERT_TRUE(options.isValid());
    // Within a few pixels: placed by its corner, it would be off by half its size.
    EXPECT_LE((options.center() - middle).manhattanLength(), 8);
    EXPECT_EQ(options.size(), optionsNeed);

    TPlugnprog& plug = *window->PlugAndProgCommands->Form();
    plug.show();
    Settle();
    EXPECT_LE((plug.geometry().center() - middle).manhattanLength(), 8);
    EXPECT_GE(plug.width(), plug.minimumSizeHint().width());
    plug.hide();
}

}  // namespace
}  // namespace telvari
