#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTabBar>

#include "fuses/DeviceCases.h"
#include "fuses/forms/WidgetShown.h"

namespace telvari {
namespace {

// Height of a page far shorter than any editor's controls: what does not fit
// must scroll.
constexpr int ShortPage = 300;

// Every editor on a page as narrow as it allows and too short for its controls:
// the command row stays in view below the scrolling controls, and the side tabs
// still show their captions whole.
TEST(FuseEditorLayout, CommandRowAndTabCaptionsShowOnAShortPage) {
    for (const test::TEditorCase& editor : test::EditorCases()) {
        SCOPED_TRACE(editor.Device->Name + " (" + std::to_string(editor.ModeMask) + ")");
        QWidget page;
        std::unique_ptr<TFuseEditorForm> form = test::NewDefaultEditor(editor);
        form->setParent(&page);
        page.resize(form->minimumSizeHint().width(), ShortPage);
        form->setGeometry(page.rect());
        page.show();
        QCoreApplication::processEvents();
        int buttons = 0;
        for (const QPushButton* button : form->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(&page)) continue;
            ++buttons;
            EXPECT_TRUE(test::ShownWhole(*button, page, Qt::Horizontal | Qt::Vertical)) << button->text().toStdString();
        }
        EXPECT_EQ(buttons, 4);
        for (const QTabBar* tabs : form->findChildren<QTabBar*>())
            EXPECT_EQ(test::CutTabCaption(*tabs).toStdString(), "");
        form.reset();
    }
}

}  // namespace
}  // namespace telvari
