#include "ui/dialogs/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace telvari {

QRect FittedGeometry(const QRect& wanted, const QRect& available, const QSize& minimum) {
    const QSize size = wanted.size().boundedTo(available.size()).expandedTo(minimum);
    // The far limit first, so that a window larger than the area ends at its near edge.
    const auto place = [](int wantedAt, int from, int room, int length) {
        return std::max(from, std::min(wantedAt, from + room - length));
    };
    return {QPoint(place(wanted.left(), available.left(), available.width(), size.width()),
                   place(wanted.top(), available.top(), available.height(), size.height())),
            size};
}

void PlaceOnScreen(QWidget& window, QPoint topLeft, const QScreen* screen) {
    if (!screen) {
        window.move(topLeft);
        return;
    }
    const QRect fitted =
        FittedGeometry(QRect(topLeft, window.size()), screen->availableGeometry(), window.minimumSize());
    window.resize(fitted.size());
    window.move(fitted.topLeft());
}

void CentreOnOwner(QWidget& window) {
    window.adjustSize();
    const QWidget* owner = window.parentWidget();
    if (!owner) return;
    const QWidget& ownerWindow = *owner->window();
    PlaceOnScreen(window, ownerWindow.geometry().center() - window.rect().center(), ownerWindow.screen());
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    PlaceOnScreen(window, screen->availableGeometry().center() - window.rect().center(), screen);
}

}  // namespace telvari
