#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "tests/ui/window/QtTestApp.h"
#include "tests/ui/window/MouseActions.h"
#include "ui/hexview/HexWindow.h"

namespace telvari {
namespace {

using TPane = THexWindow::TPane;

// A 1 KB image showing eleven rows (rows 0 to 10), every byte verified so that an
// edit shows by its status going back to normal.
class HexWindowTest : public ::testing::Test {
public:
    HexWindowTest() {
        image.SetSize(1024);
        for (std::uint32_t a = 0; a < image.GetSize(); ++a) {
            image.SetValue(a, static_cast<std::uint8_t>(a));
            image.SetStatus(a, ps_verified);
        }
        view.SetData(&image);
        view.show();
        ShowRows(11);
    }

    void ShowRows(int rows) { view.resize(800, 4 + rows * lh() + lh() / 2); }
    int cw() const { return view.CharWidth(); }
    int lh() const { return view.LineHeight(); }
    QPoint HexPoint(int row, int column) const { return {4 + 9 * cw() + 3 * cw() * column + cw() / 2, 4 + row * lh() + lh() / 2}; }
    QPoint CharPoint(int row, int column) const { return {4 + 57 * cw() + cw() * column + cw() / 2, 4 + row * lh() + lh() / 2}; }
    QRect HexCell(int row, int column) const { return {4 + 9 * cw() + 3 * cw() * column, 4 + row * lh(), 2 * cw(), lh()}; }
    QRect CharCell(int row, int column) const { return {4 + 57 * cw() + cw() * column, 4 + row * lh(), cw(), lh()}; }

    void Click(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(view.viewport(), button, {}, point);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&view, key, modifiers); }
    void Type(const char* text) { QTest::keyClicks(&view, text); }
    void MoveMouse(QPoint point) {
        QMouseEvent move(QEvent::MouseMove, point, view.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }

    std::set<QRgb> ColoursIn(QRect area) const {
        const QImage shot = view.viewport()->grab().toImage();
        std::set<QRgb> colours;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) colours.insert(shot.pixel(x, y) | 0xFF000000u);
        return colours;
    }

    QApplication& app = test::QtTestApp();
    THexList image;
    THexWindow view;
};

TEST_F(HexWindowTest, DefaultsAndGeometry) {
    EXPECT_EQ(view.BackColor(), QColor(Qt::white));
    EXPECT_EQ(view.LabelColor(), QColor(0, 0x80, 0));
    EXPECT_EQ(view.DataColor(), QColor(Qt::black));
    EXPECT_EQ(view.PassColor(), QColor(0, 0x80, 0));
    EXPECT_EQ(view.ErrorColor(), QColor(255, 0, 0));
    // Every character the dump draws advances as far as the others.
    const QFontMetrics metrics(view.font());
    for (char16_t c = u' '; c <= u'~'; ++c)
        EXPECT_EQ(metrics.horizontalAdvance(QChar(c)), metrics.horizontalAdvance(u'0')) << char(c);
    EXPECT_EQ(view.LastRowShown(), 10);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 64);
    EXPECT_EQ(view.verticalScrollBar()->pageStep(), 16);
}

struct TEditCase {
    const char* name;
    std::function<void(HexWindowTest&)> act;
    std::uint8_t value;
    TProgStatus status;
    std::uint32_t cursor;
    bool editing;
    const char* pending;
};

class EditTest : public HexWindowTest, public ::testing::WithParamInterface<TEditCase> {};

// Every case starts with the cursor on 0x10, which holds 0x10 with ps_verified.
TEST_P(EditTest, StoresOnlyWhatTheOperatorConfirmed) {
    const TEditCase& c = GetParam();
    view.SetCursor(0x10);
    c.act(*this);
    EXPECT_EQ(image.GetValue(0x10), c.value);
    EXPECT_EQ(image.GetStatus(0x10), c.status);
    EXPECT_EQ(view.CursorAddress(), c.cursor);
    EXPECT_EQ(view.Editing(), c.editing);
    EXPECT_EQ(view.PendingText().toStdString(), c.pending);
    EXPECT_EQ(image.GetStatus(0x11), ps_verified) << "the next byte is untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditTest,
    ::testing::Values(
        TEditCase{"TypedPairStoresAndMovesOn", [](auto& t) { t.Type("4F"); }, 0x4F, ps_normal, 0x11, false, ""},
        TEditCase{"LowerCaseDigits", [](auto& t) { t.Type("4f"); }, 0x4F, ps_normal, 0x11, false, ""},
        TEditCase{"OtherCharactersIgnored", [](auto& t) { t.Type("4g "); }, 0x10, ps_verified, 0x10, true, "4"},
        TEditCase{"EscDropsTheDigit", [](auto& t) { t.Type("4"); t.Key(Qt::Key_Escape); }, 0x10, ps_verified, 0x10, false, ""},
        TEditCase{"BackspaceShowsTheValueAgain", [](auto& t) { t.Type("4"); t.Key(Qt::Key_Backspace); }, 0x10,
                  ps_verified, 0x10, true, "10"},
        TEditCase{"EnterWithOneDigitStoresNothing", [](auto& t) { t.Type("4"); t.Key(Qt::Key_Return); }, 0x10,
                  ps_verified, 0x10, true, "10"},
        TEditCase{"ClickShowsTheValue", [](auto& t) { t.Click(t.HexPoint(1, 0)); }, 0x10, ps_verified, 0x10, true, "10"},
        TEditCase{"ClickThenPairReplacesTheShownValue", [](auto& t) { t.Click(t.HexPoint(1, 0)); t.Type("A5"); }, 0xA5,
                  ps_normal, 0x11, false, ""},
        TEditCase{"ClickThenEnterStoresTheUnchangedValue", [](auto& t) { t.Click(t.HexPoint(1, 0)); t.Key(Qt::Key_Enter); },
                  0x10, ps_normal, 0x10, false, ""},
        TEditCase{"ClickThenRightStoresTheUnchangedValue", [](auto& t) { t.Click(t.HexPoint(1, 0)); t.Key(Qt::Key_Right); },
                  0x10, ps_normal, 0x11, false, ""},
        TEditCase{"CharPaneClickThenRightChangesNothing", [](auto& t) { t.Click(t.CharPoint(1, 0)); t.Key(Qt::Key_Right); },
                  0x10, ps_verified, 0x11, false, ""},
        TEditCase{"CharPaneTakesTheCharacterCode", [](auto& t) { t.Click(t.CharPoint(1, 0)); t.Type("Z"); }, 0x5A,
                  ps_normal, 0x11, false, ""},
        TEditCase{"TabSwitchesToTheCharPane", [](auto& t) { t.Key(Qt::Key_Tab); t.Type("a"); }, 0x61, ps_normal, 0x11,
                  false, ""},
        TEditCase{"CtrlLetterIsNoCharacter", [](auto& t) { t.Key(Qt::Key_Tab); t.Key(Qt::Key_A, Qt::ControlModifier); },
                  0x10, ps_verified, 0x10, false, ""},
        TEditCase{"AltLetterIsNoCharacter", [](auto& t) { t.Key(Qt::Key_Tab); t.Key(Qt::Key_A, Qt::AltModifier); },
                  0x10, ps_verified, 0x10, false, ""}),
    [](const auto& info) { return info.param.name; });

struct TMoveCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::uint32_t from;
    std::uint32_t to;
};

TEST_F(HexWindowTest, CursorKeysStayInsideTheImage) {
    const TMoveCase cases[] = {
        {Qt::Key_Left, {}, 0x00, 0x00},   {Qt::Key_Left, {}, 0x05, 0x04},
        {Qt::Key_Right, {}, 0x05, 0x06},  {Qt::Key_Right, {}, 0x3FF, 0x3FF},
        {Qt::Key_Up, {}, 0x25, 0x15},     {Qt::Key_Up, {}, 0x05, 0x00},
        {Qt::Key_Down, {}, 0x15, 0x25},   {Qt::Key_Down, {}, 0x3F5, 0x3FF},
        {Qt::Key_End, {}, 0x23, 0x2F},    {Qt::Key_Home, {}, 0x23, 0x20},
        {Qt::Key_End, Qt::ControlModifier, 0x23, 0x3FF},
        {Qt::Key_Home, Qt::ControlModifier, 0x93, 0x00},
        {Qt::Key_PageDown, {}, 0x23, 0x23 + 16 * 10},
        {Qt::Key_PageDown, {}, 0x3E0, 0x3FF},
        {Qt::Key_PageUp, {}, 0x23, 0x00},
        {Qt::Key_PageDown, Qt::ControlModifier, 0x23, 0xA0},
        {Qt::Key_PageUp, Qt::ControlModifier, 0x23, 0x00},
    };
    for (const TMoveCase& c : cases) {
        view.ResetView();
        view.SetCursor(c.from);
        Key(c.key, c.modifiers);
        EXPECT_EQ(view.CursorAddress(), c.to) << "key " << c.key << " from " << c.from;
    }
}

TEST_F(HexWindowTest, TopRowFollowsTheCursorOffTheRowsShown) {
    const struct {
        int top;
        std::uint32_t from;
        Qt::Key key;
        int newTop;
    } cases[] = {
        {0, 0x91, Qt::Key_Down, 10},  // 0xA1 lies beyond the start of the last row shown
        {0, 0x90, Qt::Key_Down, 0},   // 0xA0 is that start
        {5, 0x50, Qt::Key_Up, 4},
        {0, 0x00, Qt::Key_End, 0},
    };
    for (const auto& c : cases) {
        view.ResetView();
        view.ScrollTo(THexWindow::TScrollCode::ThumbPosition, c.top, false);
        view.SetCursor(c.from);
        Key(c.key);
        EXPECT_EQ(view.TopRow(), c.newTop) << c.from;
        EXPECT_EQ(view.verticalScrollBar()->value(), static_cast<int>(view.CursorAddress() / 16)) << c.from;
    }
    view.ResetView();
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.TopRow(), 63);
}

TEST_F(HexWindowTest, CtrlUpAndDownMoveTheRowsAndDragTheCursorAlong) {
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view.TopRow(), 1);
    EXPECT_EQ(view.CursorAddress(), 0x10u);
    Key(Qt::Key_Up, Qt::ControlModifier);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(view.TopRow(), 0);
    EXPECT_EQ(view.CursorAddress(), 0x10u);
}

TEST_F(HexWindowTest, ScrollBarMovesTheRowsWithinTheImage) {
    using A = QAbstractSlider::SliderAction;
    const struct {
        int startTop;
        A action;
        int top;
        std::uint32_t cursor;
    } cases[] = {
        {0, A::SliderSingleStepAdd, 1, 0x10},
        {0, A::SliderSingleStepSub, 0, 0x00},
        {0, A::SliderPageStepAdd, 10, 0xA0},
        {20, A::SliderPageStepSub, 10, 0x140},
        {0, A::SliderToMaximum, 64, 0x3FF},
        {64, A::SliderToMinimum, 0, 0xA0},
        {64, A::SliderSingleStepAdd, 64, 0x3FF},
        {0, A::SliderMove, 0, 0x00},
    };
    for (const auto& c : cases) {
        view.ResetView();
        view.ScrollTo(THexWindow::TScrollCode::ThumbPosition, c.startTop, false);
        view.verticalScrollBar()->triggerAction(c.action);
        EXPECT_EQ(view.TopRow(), c.top) << c.action << " from " << c.startTop;
        EXPECT_EQ(view.verticalScrollBar()->value(), c.top) << c.action;
        EXPECT_EQ(view.CursorAddress(), c.cursor) << c.action << " from " << c.startTop;
    }
    view.ScrollTo(THexWindow::TScrollCode::ThumbPosition, 500, false);
    EXPECT_EQ(view.TopRow(), 64);
    view.ScrollTo(THexWindow::TScrollCode::ThumbPosition, -3, false);
    EXPECT_EQ(view.TopRow(), 0);
}

// The thumb's place on the bar, where the operator grabs it.
QRect Thumb(const QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
}

// Picks "Scroll here" in the bar's own menu, opened at `at`.
void ScrollHere(QScrollBar& bar, QPoint at) {
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Scroll here")) menu->setActiveAction(action);
        ASSERT_NE(menu->activeAction(), nullptr);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar.mapToGlobal(at));
    QApplication::sendEvent(&bar, &event);
}

// On a 256 KB image the wheel, over the rows or over the bar, and the bar's own
// "Scroll here" move the rows both ways, the thumb with them, and the cursor stays
// in view.
TEST_F(HexWindowTest, WheelAndTheBarsMenuScrollTheRows) {
    image.SetSize(256 * 1024);
    view.ResetView();
    QScrollBar& bar = *view.verticalScrollBar();
    ASSERT_EQ(bar.maximum(), 16384);
    const auto notch = [this](QWidget& under, int angle) {
        test::WheelNotchAt(view, under.mapToGlobal(under.rect().center()), angle);
    };
    const struct {
        const char* route;
        std::function<void()> down;
        std::function<void()> up;
    } routes[] = {
        {"wheel over the rows", [&] { notch(*view.viewport(), -120); }, [&] { notch(*view.viewport(), 120); }},
        {"wheel over the bar", [&] { notch(bar, -120); }, [&] { notch(bar, 120); }},
        {"Scroll here", [&] { ScrollHere(bar, QPoint(bar.width() / 2, bar.height() * 3 / 4)); },
         [&] { ScrollHere(bar, QPoint(bar.width() / 2, bar.height() / 4)); }},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(r.route);
        view.ScrollTo(THexWindow::TScrollCode::ThumbPosition, 5000, false);
        int top = view.TopRow();
        for (const bool down : {true, false}) {
            (down ? r.down : r.up)();
            EXPECT_EQ(view.TopRow() > top, down) << view.TopRow();
            EXPECT_NE(view.TopRow(), top);
            EXPECT_EQ(bar.value(), view.TopRow());
            EXPECT_GE(view.CursorAddress() / 16, static_cast<std::uint32_t>(view.TopRow()));
            EXPECT_LE(view.CursorAddress() / 16, static_cast<std::uint32_t>(view.TopRow() + view.LastRowShown()));
            top = view.TopRow();
        }
    }
}

// A dragged thumb moves the rows when it is let go, not on its way.
TEST_F(HexWindowTest, DraggedThumbMovesTheRowsOnRelease) {
    image.SetSize(256 * 1024);
    view.ResetView();
    QScrollBar& bar = *view.verticalScrollBar();
    const QPoint grab = Thumb(bar).center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(&bar, grab + QPoint(0, bar.height() / 2));
    ASSERT_GT(bar.value(), 0);
    EXPECT_EQ(view.TopRow(), 0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, grab + QPoint(0, bar.height() / 2));
    EXPECT_GT(view.TopRow(), 0);
    EXPECT_EQ(view.TopRow(), bar.value());
}

TEST_F(HexWindowTest, ClickPicksTheByteAndPane) {
    const struct {
        int top;
        std::function<QPoint(const HexWindowTest&)> point;
        std::uint32_t cursor;
        TPane pane;
    } cases[] = {
        {0, [](auto& t) { return t.HexPoint(2, 3); }, 0x23, TPane::Hex},
        {0, [](auto& t) { return t.HexPoint(0, 15) + QPoint(t.cw(), 0); }, 0x0F, TPane::Hex},  // gap after the last byte
        {0, [](auto& t) { return t.CharPoint(2, 3); }, 0x23, TPane::Ascii},
        {5, [](auto& t) { return t.HexPoint(0, 1); }, 0x51, TPane::Hex},
        {5, [](auto& t) { return t.CharPoint(10, 15); }, 0xFF, TPane::Ascii},
        {0, [](auto& t) { return QPoint(4 + t.cw(), 4 + t.lh() / 2); }, 0x77, TPane::Hex},  // address column
        {0, [](auto& t) { return t.CharPoint(2, 16); }, 0x77, TPane::Ascii},                // right of the characters
    };
    for (const auto& c : cases) {
        view.ResetView();
        view.ScrollTo(THexWindow::TScrollCode::ThumbPosition, c.top, false);
        view.SetCursor(0x77);
        if (view.ActivePane() != TPane::Hex) Key(Qt::Key_Tab);
        Click(c.point(*this));
        EXPECT_EQ(view.CursorAddress(), c.cursor) << c.cursor;
        EXPECT_EQ(view.ActivePane(), c.pane) << c.cursor;
        EXPECT_TRUE(view.Editing());
    }
}

TEST_F(HexWindowTest, ClickBelowTheLastRowTakesTheLastByte) {
    image.SetSize(20);
    view.ResetView();
    Click(HexPoint(5, 2));
    EXPECT_EQ(view.CursorAddress(), 19u);
}

TEST_F(HexWindowTest, RightClickShowsThePopUpMenu) {
    QMenu menu;
    menu.addAction("Reload Flash File");
    view.SetPopUpMenu(&menu);
    Click(HexPoint(1, 1), Qt::RightButton);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(view.CursorAddress(), 0u);
    menu.close();
}

// The window may instead give the view a context-menu policy of its own.
TEST_F(HexWindowTest, ContextMenuPolicyOfTheViewApplies) {
    bool requested = false;
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&view, &QWidget::customContextMenuRequested, [&requested] { requested = true; });
    QContextMenuEvent event(QContextMenuEvent::Mouse, HexPoint(1, 1), view.viewport()->mapToGlobal(HexPoint(1, 1)));
    QApplication::sendEvent(view.viewport(), &event);
    EXPECT_TRUE(requested);
}

TEST_F(HexWindowTest, HintDescribesTheByteUnderTheMouse) {
    image.SetValue(0x10, 0x5A);
    MoveMouse(HexPoint(1, 0));
    EXPECT_EQ(view.HintText().toStdString(),
              "Address : 0x00000010\rHex Data: 0x5A\rDec Data: 90\rBin Data: 0101 1010\rAs Ascii: Z");
    EXPECT_EQ(view.viewport()->toolTip().toStdString(),
              "Address : 0x00000010\nHex Data: 0x5A\nDec Data: 90\nBin Data: 0101 1010\nAs Ascii: Z");
    MoveMouse(CharPoint(1, 0));
    EXPECT_EQ(view.HintText().toStdString(),
              "Address : 0x00000010\r\nHex Data: 0x5A\rDec Data: 90\rBin Data: 0101 1010\rAs Ascii: Z");

    MoveMouse(QPoint(4 + cw(), 4 + lh() + 1));
    EXPECT_TRUE(view.HintText().isEmpty()) << "address column";

    QApplication::setOverrideCursor(Qt::WaitCursor);
    MoveMouse(HexPoint(1, 0));
    QApplication::restoreOverrideCursor();
    EXPECT_TRUE(view.HintText().isEmpty()) << "busy cursor";

    image.SetSize(20);
    view.ResetView();
    MoveMouse(HexPoint(1, 4));
    EXPECT_TRUE(view.HintText().isEmpty()) << "beyond the image";
}

TEST_F(HexWindowTest, CtrlTabHandsTheKeyToTheParent) {
    struct TRecorder : QWidget {
        void keyPressEvent(QKeyEvent* event) override { keys.push_back({event->key(), event->modifiers()}); }
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    } parent;
    THexWindow child(&parent);
    child.SetData(&image);
    parent.resize(800, 300);
    child.resize(800, 300);
    parent.show();
    QTest::mouseClick(child.viewport(), Qt::LeftButton, {}, HexPoint(0, 2));
    ASSERT_TRUE(child.Editing());

    QTest::keyClick(&child, Qt::Key_Tab, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(&parent, QEvent::KeyPress);
    EXPECT_FALSE(child.Editing());
    EXPECT_TRUE(child.PendingText().isEmpty());
    EXPECT_EQ(child.ActivePane(), TPane::Hex);
    EXPECT_EQ(parent.focusWidget(), &parent);
    ASSERT_EQ(parent.keys.size(), 1u);
    EXPECT_EQ(parent.keys[0].first, Qt::Key_Tab);
    EXPECT_TRUE(parent.keys[0].second.testFlag(Qt::ControlModifier));
}

TEST_F(HexWindowTest, EmptyImageTakesNoEdits) {
    image.SetSize(0);
    view.ResetView();
    EXPECT_NO_THROW(Type("4F"));
    Click(CharPoint(0, 0));
    EXPECT_NO_THROW(Type("Z"));
    EXPECT_NO_THROW(Key(Qt::Key_Right));
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(view.CursorAddress(), 0u);
}

TEST_F(HexWindowTest, BindingResettingAndClearingDropTheEditState) {
    view.ScrollTo(THexWindow::TScrollCode::ThumbPosition, 3, false);
    view.SetCursor(0x35);
    Type("4");
    THexList other;
    other.SetSize(100);
    view.SetData(&other);
    EXPECT_EQ(view.Data(), &other);
    EXPECT_EQ(view.CursorAddress(), 0u);
    EXPECT_EQ(view.TopRow(), 0);
    EXPECT_FALSE(view.Editing());
    EXPECT_TRUE(view.PendingText().isEmpty());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 6);
    EXPECT_EQ(image.GetValue(0x35), 0x35);

    view.SetData(&image);
    view.SetCursor(0x10);
    Type("4");
    view.ClearData();
    EXPECT_FALSE(view.Editing());
    EXPECT_TRUE(view.PendingText().isEmpty());
    EXPECT_EQ(image.GetValue(0x10), 0xFF);
    EXPECT_EQ(image.GetStatus(0x10), ps_normal);
    view.SetData(nullptr);
}

// Painting: the font is drawn without smoothing, so glyph pixels carry exactly the pen colour.
TEST_F(HexWindowTest, DigitsAreColouredByStatus) {
    const QRgb pass = view.PassColor().rgb();
    const QRgb error = view.ErrorColor().rgb();
    const QRgb data = view.DataColor().rgb();
    const struct {
        TProgStatus status;
        QRgb colour;
    } cases[] = {
        {ps_normal, data},
        {ps_read, data},
        {ps_verified, pass},
        {ps_failed, error},
        {static_cast<TProgStatus>(ps_failed | ps_verified), error},
    };
    view.SetCursor(0x3FF);  // off the rows shown
    for (int i = 0; i < 5; ++i) image.SetStatus(static_cast<std::uint32_t>(i), cases[i].status);
    for (int i = 0; i < 5; ++i) {
        const std::set<QRgb> colours = ColoursIn(HexCell(0, i));
        EXPECT_TRUE(colours.count(cases[i].colour)) << i;
        for (const QRgb other : {pass, error, data}) {
            if (other != cases[i].colour) {
                EXPECT_FALSE(colours.count(other)) << i;
            }
        }
    }
    EXPECT_TRUE(ColoursIn(QRect(4, 4, 8 * cw(), lh())).count(view.LabelColor().rgb()));
    view.SetAsciiColor(Qt::blue);
    EXPECT_TRUE(ColoursIn(CharCell(4, 1)).count(QColor(Qt::blue).rgb())) << "the character A";
}

TEST_F(HexWindowTest, CursorCellIsInvertedOrHighlightedWhileEditing) {
    const QRgb black = QColor(Qt::black).rgb();
    const QRgb white = QColor(Qt::white).rgb();
    view.SetCursor(0x12);
    view.Redraw();
    EXPECT_EQ(ColoursIn(HexCell(1, 2)), (std::set<QRgb>{black, white}));

    Click(HexPoint(1, 2));
    const std::set<QRgb> editing = ColoursIn(HexCell(1, 2).adjusted(1, 1, -1, -1));
    EXPECT_TRUE(editing.count(view.palette().color(QPalette::Highlight).rgb()));

    Key(Qt::Key_Tab);
    EXPECT_EQ(ColoursIn(CharCell(1, 2)), (std::set<QRgb>{black, white}));
}

TEST_F(HexWindowTest, OnlyBytesOfTheImageAreDrawn) {
    const QRgb back = view.BackColor().rgb();
    image.SetSize(20);
    view.ResetView();
    view.SetCursor(0);
    EXPECT_GT(ColoursIn(HexCell(1, 3)).size(), 1u) << "last byte";
    EXPECT_EQ(ColoursIn(HexCell(1, 4)), std::set<QRgb>{back});
    EXPECT_EQ(ColoursIn(CharCell(1, 4)), std::set<QRgb>{back});
    EXPECT_EQ(ColoursIn(QRect(4, 4 + 2 * lh(), 8 * cw(), lh())), std::set<QRgb>{back}) << "no third row";

    const QRect dump(0, 4, 73 * cw() + 8, 11 * lh());
    image.SetSize(32);
    view.ResetView();
    view.ScrollTo(THexWindow::TScrollCode::Bottom, 0, false);
    EXPECT_EQ(view.TopRow(), 2);
    EXPECT_EQ(ColoursIn(dump), std::set<QRgb>{back}) << "scrolled past the last row";

    image.SetSize(0);
    view.ResetView();
    EXPECT_EQ(ColoursIn(dump), std::set<QRgb>{back}) << "empty image: no rows, no cursor";

    view.SetData(nullptr);
    EXPECT_EQ(ColoursIn(dump), std::set<QRgb>{view.palette().color(QPalette::Button).rgb()}) << "no image bound";
}

TEST_F(HexWindowTest, BackColourRepaintsTheDump) {
    view.SetBackColor(Qt::yellow);
    EXPECT_TRUE(ColoursIn(QRect(73 * cw(), 4, 4, lh())).count(QColor(Qt::yellow).rgb()));
}

}  // namespace
}  // namespace telvari
