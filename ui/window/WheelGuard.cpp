#include "ui/window/WheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QTabBar>

namespace telvari {

namespace {

// The controls a wheel notch changes rather than scrolls.
bool ChangesByWheel(const QObject* object) {
    return qobject_cast<const QComboBox*>(object) != nullptr || qobject_cast<const QTabBar*>(object) != nullptr;
}

}  // namespace

TWheelGuard::TWheelGuard(QObject* owner) : QObject(owner) { QCoreApplication::instance()->installEventFilter(this); }

bool TWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The click gave the control the focus, or found it there.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->hasFocus())
                chosen_ = QApplication::focusWidget();
            PointerAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), true);
            break;
        case QEvent::MouseMove:
            PointerAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), false);
            break;
        case QEvent::Move:
            if (watched->isWidgetType()) {
                const auto* move = static_cast<QMoveEvent*>(event);
                WidgetMoved(*static_cast<QWidget*>(watched), move->oldPos(), move->pos());
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            tabKeyDown_ = event->type() == QEvent::KeyPress && (key == Qt::Key_Tab || key == Qt::Key_Backtab);
            break;
        }
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                FocusIn(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::Polish:
            // The platform gives such a control the focus at the first notch over
            // it, and with the focus the wheel; a click or Tab still gives it.
            if (ChangesByWheel(watched)) {
                auto* control = static_cast<QWidget*>(watched);
                if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case QEvent::Wheel:
            if (ChangesByWheel(watched) && !TakesWheel(*static_cast<QWidget*>(watched))) {
                // Refused, the notch travels on to the parents and so to the page.
                event->ignore();
                return true;
            }
            break;
        default: break;
    }
    return false;
}

void TWheelGuard::PointerAt(QPoint global, bool clicked) {
    // A window system may repeat a move where the pointer already is, as after a
    // page scrolled under it; only a move to another place puts the pointer anew.
    if (!clicked && global == pointer_) return;
    pointer_ = global;
    placed_ = true;
}

void TWheelGuard::WidgetMoved(const QWidget& widget, QPoint oldPos, QPoint newPos) {
    // A window that opens or moves carries nothing within it past the pointer, nor
    // does a popup list laying itself out as it opens; a widget not yet shown is
    // only being placed.
    if (!placed_ || widget.isWindow() || widget.window()->windowType() == Qt::Popup || !widget.isVisible()) return;
    const QRect now(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    const QRect before = now.translated(oldPos - newPos);
    if (now.contains(pointer_) || before.contains(pointer_)) placed_ = false;
}

void TWheelGuard::FocusIn(QWidget* widget, Qt::FocusReason reason) {
    // The focus also moves by Tab's reason when the focused control is disabled,
    // and by others when a window opens or the program moves it; none of that is
    // a choice, nor is a return of the focus to where it was.
    const bool tabbed = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && tabKeyDown_;
    if (tabbed || reason == Qt::ShortcutFocusReason) chosen_ = widget;
}

bool TWheelGuard::TakesWheel(const QWidget& control) const {
    return placed_ && chosen_ && chosen_ == QApplication::focusWidget() && control.hasFocus();
}

}  // namespace telvari
