#include <gtest/gtest.h>

#include <QProxyStyle>
#include <QScrollBar>
#include <QtTest/QTest>

#include "programmers/timing/Clock.h"
#include "tests/ui/window/QtTestApp.h"
#include "ui/window/StatusList.h"

namespace telvari {
namespace {

// Lines added while the list is hidden must still leave it at the bottom once
// it is shown, and lines added while it is shown keep it there.
TEST(StatusList, NewLinesKeepTheListAtTheBottomWhetherShownOrHidden) {
    test::QtTestApp();
    TStatusList list;
    list.resize(300, 120);
    for (int i = 0; i < 50; ++i) list.AddLine(QString("hidden %1").arg(i));
    list.show();
    QScrollBar* bar = list.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0);
    for (int i = 0; i < 20; ++i) list.AddLine(QString("shown %1").arg(i));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(list.item(list.count() - 1)->text(), "shown 19");

    list.hide();
    bar->setValue(0);
    list.show();
    EXPECT_EQ(bar->value(), 0) << "showing again without new lines keeps the operator's place";
}

// Counts how many lines the style is asked to measure.
class TMeasureCountingStyle final : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_ItemViewItem) ++Measured;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    mutable int Measured = 0;
};

// A shown list at the bottom of a log of the given length, on a clock that
// moves only when told.
struct TShownLog {
    explicit TShownLog(int lines) {
        SetClock(&clock);
        list.setStyle(&style);
        list.resize(300, 120);
        for (int i = 0; i < lines; ++i) list.AddLine(QString("line %1").arg(i));
        list.show();
        QCoreApplication::processEvents();
    }
    ~TShownLog() { SetClock(nullptr); }
    // Whether the last line is laid out and whole in the viewport's height.
    bool AtLastLine() {
        const QRect last = list.visualRect(list.model()->index(list.count() - 1, 0));
        return last.isValid() && last.top() >= 0 && last.bottom() <= list.viewport()->rect().bottom() &&
               list.verticalScrollBar()->value() == list.verticalScrollBar()->maximum();
    }
    TVirtualClock clock{1};
    TMeasureCountingStyle style;
    TStatusList list;
};

// Each line added to a shown log was measured again at every layout, so a line
// cost more the longer the log. A line now measures itself and the widest line
// at most, and the widest line still sets how far the list scrolls sideways.
TEST(StatusList, AddingALineMeasuresTheSameHoweverLongTheLog) {
    test::QtTestApp();
    const QString wide = "Flash: Verification Failed - 25 Errors - the widest line of this log by far";
    for (const int lines : {100, 2000}) {
        SCOPED_TRACE(lines);
        TShownLog log(lines);
        log.list.AddLine(wide);
        QCoreApplication::processEvents();
        log.clock.Advance(TStatusList::UpdateIntervalMicroseconds);
        log.style.Measured = 0;
        const QString verifyLine = "Verify Failed at 0010h: Read FFh - Should have been 00h";
        log.list.AddLine(verifyLine);
        QCoreApplication::processEvents();
        EXPECT_LE(log.style.Measured, 2);
        EXPECT_TRUE(log.AtLastLine());

        QListWidget reference;
        reference.resize(log.list.size());
        for (int i = 0; i < lines; ++i) reference.addItem(QString("line %1").arg(i));
        reference.addItems({wide, verifyLine});
        reference.show();
        QCoreApplication::processEvents();
        ASSERT_GT(reference.horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(log.list.horizontalScrollBar()->maximum(), reference.horizontalScrollBar()->maximum());
    }
}

// Every scroll lays the log out again and moves the picture on screen; lines
// that come faster than the update interval share one, and the last of them
// reaches the screen whether or not another line follows.
TEST(StatusList, LinesInOneUpdateIntervalShareOneScroll) {
    test::QtTestApp();
    TShownLog log(200);
    QScrollBar* bar = log.list.verticalScrollBar();
    int scrolls = 0;
    QObject::connect(bar, &QScrollBar::valueChanged, [&] { ++scrolls; });
    for (int i = 0; i < 64; ++i) log.list.AddLine(QString("burst %1").arg(i));
    EXPECT_LE(scrolls, 1);
    EXPECT_EQ(bar->value(), bar->maximum());

    log.clock.Advance(TStatusList::UpdateIntervalMicroseconds);
    log.list.AddLine("after the interval");
    EXPECT_TRUE(log.AtLastLine());
    EXPECT_EQ(log.list.item(log.list.count() - 1)->text(), "after the interval");

    // No line follows this burst: the list's own timer brings it on screen.
    for (int i = 0; i < 64; ++i) log.list.AddLine(QString("last burst %1").arg(i));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.AtLastLine(); }, 2000));
    EXPECT_EQ(log.list.count(), 200 + 64 + 1 + 64);
}

}  // namespace
}  // namespace telvari
