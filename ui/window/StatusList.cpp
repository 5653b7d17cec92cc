#include "ui/window/StatusList.h"

namespace telvari {

void TStatusList::AddLine(const QString& line) {
    addItem(line);
    if (!isVisible()) {
        scrollPending_ = true;
        return;
    }
    scrollToBottom();
}

void TStatusList::showEvent(QShowEvent* event) {
    QListWidget::showEvent(event);
    if (!scrollPending_) return;
    scrollPending_ = false;
    scrollToBottom();
}

}  // namespace telvari
