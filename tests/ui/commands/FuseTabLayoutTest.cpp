#include <gtest/gtest.h>

#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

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
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    QWidget& Editor() const { return window->FuseForm ? *window->FuseForm : *window->UpdiFuseForm; }
    QScrollArea& Page() const {
        auto* page = window->FuseTab()->findChild<QScrollArea*>();
        EXPECT_NE(page, nullptr);
        return *page;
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
