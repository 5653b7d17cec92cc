#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "fuses/forms/PageWheel.h"
#include "tests/fuses/forms/WheelNotch.h"

namespace telvari {
namespace {

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A list that joins a page after the page was built and shown, made inside it
// or moved in with its group, still leaves the wheel to the page until chosen.
TEST(PageWheel, ListPlacedInTheShownPageLeavesTheWheelToIt) {
    for (const bool madeInside : {true, false}) {
        SCOPED_TRACE(madeInside ? "made inside the page" : "moved in with its group");
        QScrollArea page;
        page.setWidgetResizable(true);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->addStretch();
        body->setMinimumHeight(1000);
        page.setWidget(body);
        LeaveWheelToPage(&page);
        page.resize(300, 200);
        page.show();
        page.activateWindow();
        Settle();
        ASSERT_TRUE(page.isActiveWindow());

        QComboBox* list = nullptr;
        if (madeInside) {
            list = new QComboBox(body);
            column->insertWidget(0, list);
        } else {
            auto* group = new QGroupBox;
            list = new QComboBox(group);
            (new QVBoxLayout(group))->addWidget(list);
            column->insertWidget(0, group);
        }
        list->addItems({"first", "second", "third"});
        list->setCurrentIndex(1);
        Settle();

        test::WheelNotch(*list, -120);
        Settle();
        EXPECT_EQ(list->currentIndex(), 1);
        EXPECT_FALSE(list->hasFocus());
        EXPECT_GT(page.verticalScrollBar()->value(), 0);

        page.ensureWidgetVisible(list);
        list->setFocus(Qt::TabFocusReason);
        const int position = page.verticalScrollBar()->value();
        test::WheelNotch(*list, -120);
        Settle();
        EXPECT_EQ(list->currentIndex(), 2);
        EXPECT_EQ(page.verticalScrollBar()->value(), position);
    }
}

}  // namespace
}  // namespace telvari
