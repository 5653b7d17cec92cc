#pragma once

#include <QLayout>
#include <QList>

namespace telvari {

// Places its items left to right at their preferred sizes and starts a new row
// where the next one would pass the right edge, so that a form is never wider
// than its widest item and grows downwards instead.
class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(int spacing);
    ~TFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in rect, or only measures; the height used.
    int Arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
};

}  // namespace telvari
