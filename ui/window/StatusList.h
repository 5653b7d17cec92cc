#pragma once

#include <QListWidget>

namespace telvari {

// The window's status log. New lines keep the list scrolled to the bottom;
// while the list is hidden that scroll waits until it is shown, because
// scrolling lays out every line again and a long log would make each added
// line cost more than the last.
class TStatusList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    void AddLine(const QString& line);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool scrollPending_ = false;
};

}  // namespace telvari
