#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "core/TempDir.h"
#include "ui/commands/DocumentOpener.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/dialogs/WindowPlacement.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtTestApp.h"
#include "ui/window/ScriptedPrompter.h"

// Readable rectangles in test failures.
static void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace telvari::test {
namespace {

TEST(WindowPlacement, AWindowIsFittedToTheScreensFreeArea) {
    const struct {
        const char* Name;
        QRect Wanted;
        QRect Available;
        QSize Minimum;
        QRect Fitted;
    } cases[] = {
        {"fits", {100, 50, 629, 655}, {0, 0, 1280, 1000}, {400, 300}, {100, 50, 629, 655}},
        // 1280x1024 at a scale factor of 2: the window centred on the screen would
        // have its title and menus above and left of it.
        {"larger than the scaled screen", {-23, -71, 687, 655}, {0, 0, 640, 512}, {400, 300}, {0, 0, 640, 512}},
        {"past the right and bottom edges", {900, 700, 400, 300}, {0, 0, 1280, 900}, {0, 0}, {880, 600, 400, 300}},
        {"on a second screen to the right", {1200, -20, 400, 300}, {1280, 0, 1024, 768}, {0, 0},
         {1280, 0, 400, 300}},
        // It cannot shrink below its minimum: its top-left corner stays on the screen.
        {"minimum larger than the screen", {-50, -50, 700, 700}, {0, 0, 640, 480}, {660, 500}, {0, 0, 660, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FittedGeometry(c.Wanted, c.Available, c.Minimum), c.Fitted);
    }
}

// On any screen, the main window, the About box and a dialog centred on a window
// at the screen's corner open within the screen's free area, or, larger than it,
// with their top-left corner in it.
TEST(WindowPlacement, WindowsOpenWithinTheScreen) {
    QtTestApp();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    const auto within = [&](const QWidget& window) {
        const QRect placed = window.geometry();
        EXPECT_TRUE(available.contains(placed.topLeft())) << placed.x() << "," << placed.y();
        if (placed.width() > available.width()) EXPECT_EQ(placed.width(), window.minimumWidth());
        else EXPECT_LE(placed.right(), available.right());
        if (placed.height() > available.height()) EXPECT_EQ(placed.height(), window.minimumHeight());
        else EXPECT_LE(placed.bottom(), available.bottom());
    };

    TempDir dir;
    TScriptedPrompter prompter;
    TMainWindow window(prompter, dir.Path());
    within(window);

    struct TOpener : TDocumentOpener {
        bool Open(const QUrl&) override { return true; }
    } opener;
    TAboutForm1 about("1.0", opener);
    within(about);

    window.move(available.right() - 50, available.bottom() - 50);
    QDialog dialog(&window);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addSpacing(300);
    dialog.setMinimumWidth(300);
    CentreOnOwner(dialog);
    within(dialog);
}

}  // namespace
}  // namespace telvari::test
