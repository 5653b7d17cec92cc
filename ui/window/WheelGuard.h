#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace telvari {

// Keeps the mouse wheel from changing a setting the operator did not choose.
//
// A drop-down list or a tab bar takes a wheel notch only when the operator chose
// it (put the focus into it by a click, Tab or a shortcut; the focus a window
// hands to its first control, or the program moves, is no choice) and put the
// pointer on it (nothing under the pointer has moved since the pointer last moved
// or clicked). Any other notch goes on to the widgets around the control: a page
// that scrolls keeps scrolling, also where it carries a chosen list under the
// resting pointer, and where nothing scrolls the notch is lost.
//
// The guard filters the whole application, because only an application's filter
// sees the pointer moves that reach no widget (those made without a button held
// over a widget that does not track the mouse). It serves the widgets polished
// after it was made; the window makes it before any of its own.
class TWheelGuard : public QObject {
public:
    explicit TWheelGuard(QObject* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PointerAt(QPoint global, bool clicked);
    void WidgetMoved(const QWidget& widget, QPoint oldPos, QPoint newPos);
    void FocusIn(QWidget* widget, Qt::FocusReason reason);
    bool TakesWheel(const QWidget& control) const;

    QPoint pointer_;
    // The pointer was moved, or clicked, where it is, and nothing under it moved since.
    bool placed_ = false;
    // The widget the operator last put the focus into.
    QPointer<QWidget> chosen_;
    bool tabKeyDown_ = false;
};

}  // namespace telvari
