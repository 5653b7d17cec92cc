#include <gtest/gtest.h>

#include <QScrollBar>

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

}  // namespace
}  // namespace telvari
