#pragma once

#include <QFontMetrics>
#include <QTabBar>
#include <QWidget>

namespace telvari::test {

// Whether no ancestor up to `top` cuts the widget off in the given directions.
// Laid out in a scroll area, a widget scrolled away counts as cut off.
inline bool ShownWhole(const QWidget& widget, const QWidget& top, Qt::Orientations along) {
    for (const QWidget* clip = widget.parentWidget(); clip != nullptr; clip = clip->parentWidget()) {
        const QRect placed(widget.mapTo(clip, QPoint(0, 0)), widget.size());
        const QRect room = clip->rect();
        if (along.testFlag(Qt::Horizontal) && (placed.left() < room.left() || placed.right() > room.right()))
            return false;
        if (along.testFlag(Qt::Vertical) && (placed.top() < room.top() || placed.bottom() > room.bottom())) return false;
        if (clip == &top) break;
    }
    return true;
}

// The first tab whose caption is cut (elided, or pushed past the bar's end behind
// its scroll buttons), or an empty text when every caption shows whole.
inline QString CutTabCaption(const QTabBar& tabs) {
    const bool upright = tabs.shape() == QTabBar::RoundedEast || tabs.shape() == QTabBar::RoundedWest;
    for (int i = 0; i < tabs.count(); ++i) {
        const QString caption = tabs.tabText(i).replace("&&", "&");
        const QRect tab = tabs.tabRect(i);
        const int length = upright ? tab.height() : tab.width();
        if (!tabs.rect().contains(tab) || length <= tabs.fontMetrics().horizontalAdvance(caption)) return caption;
    }
    return {};
}

}  // namespace telvari::test
