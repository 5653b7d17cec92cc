#pragma once

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace telvari::test {

// One notch of the mouse wheel with the pointer resting at `global` over `window`,
// as the window system delivers it: to the window, which hands it to the control
// under the pointer and on to its parents while none takes it. A negative angle
// turns the wheel towards the operator, down the page.
inline void WheelNotchAt(const QWidget& window, QPoint global, int angle) {
    QWheelEvent wheel(window.mapFromGlobal(global), global, QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(window.windowHandle(), &wheel);
}

// One notch with the pointer on the middle of `under`.
inline void WheelNotch(const QWidget& under, int angle) {
    WheelNotchAt(*under.window(), under.mapToGlobal(under.rect().center()), angle);
}

// The operator's hand brings the pointer onto the middle of `onto`, from its corner.
inline void BringPointer(QWidget& onto) {
    QTest::mouseMove(&onto, QPoint(1, 1));
    QTest::mouseMove(&onto, onto.rect().center());
}

// The operator clicks the list, which takes the focus, and closes with Escape the
// entries it opened (a list that takes typing opens none).
inline void ClickList(QComboBox& list) {
    QTest::mouseClick(&list, Qt::LeftButton);
    QCoreApplication::processEvents();
    if (QWidget* entries = QApplication::activePopupWidget()) QTest::keyClick(entries, Qt::Key_Escape);
    QCoreApplication::processEvents();
}

}  // namespace telvari::test
