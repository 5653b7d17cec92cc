#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace telvari::test {

// One notch of the mouse wheel with the pointer on the middle of `under`, as the
// window system delivers it: to the window, which hands it to the control under
// the pointer and on to its parents while none takes it. A negative angle turns
// the wheel towards the operator, down the page.
inline void WheelNotch(const QWidget& under, int angle) {
    const QWidget& window = *under.window();
    const QPoint global = under.mapToGlobal(under.rect().center());
    QWheelEvent wheel(window.mapFromGlobal(global), global, QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(window.windowHandle(), &wheel);
}

}  // namespace telvari::test
