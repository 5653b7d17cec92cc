#include "ui/window/StatusList.h"

#include <QStyledItemDelegate>
#include <utility>

#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

// Hands the list's one line size to the view, which asks for it once per
// layout when its items are all of a size.
class TLineSizeDelegate final : public QStyledItemDelegate {
public:
    explicit TLineSizeDelegate(TStatusList& list) : QStyledItemDelegate(&list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return list_.LineSize(); }

    QSize OwnSize(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        return QStyledItemDelegate::sizeHint(option, index);
    }

private:
    TStatusList& list_;
};

}  // namespace

TStatusList::TStatusList(QWidget* parent) : QListWidget(parent) {
    latin1Widths_.fill(-1);
    setItemDelegate(new TLineSizeDelegate(*this));
    setUniformItemSizes(true);
    updateTimer_.setSingleShot(true);
    connect(&updateTimer_, &QTimer::timeout, this, &TStatusList::Update);
    const auto forgetWidths = [this] {
        estimatedRows_ = 0;
        widestRow_ = -1;
        widestEstimate_ = -1;
    };
    connect(model(), &QAbstractItemModel::rowsRemoved, this, forgetWidths);
    connect(model(), &QAbstractItemModel::modelReset, this, forgetWidths);
}

TStatusList::~TStatusList() {
    // The base class deletes the model after this class's members are gone; the
    // rows it removes then must not reach the width bookkeeping.
    disconnect(model(), nullptr, this, nullptr);
}

int TStatusList::EstimatedWidth(const QString& text) {
    int width = 0;
    for (const QChar c : text) {
        if (c.unicode() < latin1Widths_.size()) {
            int& known = latin1Widths_[c.unicode()];
            if (known < 0) known = fontMetrics().horizontalAdvance(c);
            width += known;
            continue;
        }
        auto known = otherWidths_.constFind(c);
        if (known == otherWidths_.constEnd()) known = otherWidths_.insert(c, fontMetrics().horizontalAdvance(c));
        width += *known;
    }
    return width;
}

QSize TStatusList::LineSize() {
    for (; estimatedRows_ < count(); ++estimatedRows_) {
        const int width = EstimatedWidth(item(estimatedRows_)->text());
        if (width <= widestEstimate_) continue;
        widestEstimate_ = width;
        widestRow_ = estimatedRows_;
    }
    if (widestRow_ < 0) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return static_cast<const TLineSizeDelegate*>(itemDelegate())->OwnSize(option, model()->index(widestRow_, 0));
}

void TStatusList::rowsInserted(const QModelIndex& parent, int start, int end) {
    // QListView::rowsInserted throws its layout away and lays every row out
    // again; the new rows wait for Update instead, which does that once for
    // all rows that came since the last.
    QAbstractItemView::rowsInserted(parent, start, end);
    layoutOwed_ = true;
}

void TStatusList::AddLine(const QString& line) {
    addItem(line);
    if (!isVisible()) {
        scrollOnShow_ = true;
        return;
    }
    scrollOwed_ = true;
    const std::int64_t since = Clock().NowMicroseconds() - lastUpdate_;
    if (!updated_ || since >= UpdateIntervalMicroseconds) {
        Update();
        return;
    }
    if (!updateTimer_.isActive())
        updateTimer_.start(static_cast<int>((UpdateIntervalMicroseconds - since + 999) / 1000));
}

void TStatusList::Update() {
    updateTimer_.stop();
    // Hidden, the rows are laid out when the list is shown; the scroll is only
    // owed for lines that arrive while it is hidden.
    if (!isVisible()) {
        scrollOwed_ = false;
        return;
    }
    if (std::exchange(layoutOwed_, false)) doItemsLayout();
    if (std::exchange(scrollOwed_, false)) scrollToBottom();
    updated_ = true;
    lastUpdate_ = Clock().NowMicroseconds();
}

void TStatusList::showEvent(QShowEvent* event) {
    QListWidget::showEvent(event);
    if (std::exchange(layoutOwed_, false)) doItemsLayout();
    if (std::exchange(scrollOnShow_, false)) scrollToBottom();
}

}  // namespace telvari
