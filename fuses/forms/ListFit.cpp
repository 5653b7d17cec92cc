#include "fuses/forms/ListFit.h"

#include <QListWidget>
#include <algorithm>

namespace telvari {

void FitListToItems(QListWidget* list) {
    const bool across = list->flow() == QListView::LeftToRight;
    int width = 0;
    int height = 0;
    for (int row = 0; row < list->count(); ++row) {
        const QSize item = list->sizeHintForIndex(list->model()->index(row, 0));
        if (across) {
            width += item.width() + list->spacing();
            height = std::max(height, item.height());
        } else {
            width = std::max(width, item.width());
            height += item.height() + list->spacing();
        }
    }
    // Every item is in view, so scroll bars would only cover some of them.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * list->frameWidth();
    list->setMinimumWidth(width + frame);
    list->setFixedHeight(height + frame);
}

}  // namespace telvari
