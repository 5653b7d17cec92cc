#include "ui/dialogs/WindowPlacement.h"

#include <QWidget>

namespace telvari {

void CentreOnOwner(QWidget& window) {
    window.adjustSize();
    const QWidget* owner = window.parentWidget();
    if (!owner) return;
    window.move(owner->window()->geometry().center() - window.rect().center());
}

}  // namespace telvari
