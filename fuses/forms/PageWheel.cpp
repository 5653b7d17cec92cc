#include "fuses/forms/PageWheel.h"

#include <QChildEvent>
#include <QComboBox>
#include <QScrollArea>
#include <QTabBar>

namespace telvari {

namespace {

// The controls a wheel notch changes rather than scrolls.
bool ChangesByWheel(const QObject* object) {
    return qobject_cast<const QComboBox*>(object) != nullptr || qobject_cast<const QTabBar*>(object) != nullptr;
}

class TPageWheel : public QObject {
public:
    explicit TPageWheel(QScrollArea* page) : QObject(page) { Watch(page->widget()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildAdded: Watch(static_cast<QChildEvent*>(event)->child()); break;
            // A child is announced while it is still being built, before its class
            // is known; by its first polish it is.
            case QEvent::Polish: Adopt(watched); break;
            case QEvent::Wheel:
                if (ChangesByWheel(watched) && !static_cast<QWidget*>(watched)->hasFocus()) {
                    // Refused, the notch travels on to the parents and so to the page.
                    event->ignore();
                    return true;
                }
                break;
            default: break;
        }
        return false;
    }

private:
    // A subtree can join the page whole, so all of it is watched.
    void Watch(QObject* object) {
        if (!object->isWidgetType()) return;
        object->installEventFilter(this);
        Adopt(object);
        for (QWidget* child : object->findChildren<QWidget*>()) {
            child->installEventFilter(this);
            Adopt(child);
        }
    }
    // A list's own focus policy gives it the focus at the first notch over it,
    // and with the focus the wheel.
    static void Adopt(QObject* object) {
        if (!ChangesByWheel(object)) return;
        auto* control = static_cast<QWidget*>(object);
        if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    }
};

}  // namespace

void LeaveWheelToPage(QScrollArea* page) { new TPageWheel(page); }

}  // namespace telvari
