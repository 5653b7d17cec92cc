#pragma once

#include <QHash>
#include <QListWidget>
#include <QTimer>
#include <array>
#include <cstdint>

namespace telvari {

// The window's status log. A log can grow to thousands of lines, several a
// millisecond during a verify, and a line must not cost more the longer the
// log is:
//  - every line is laid out at one size, that of the widest line (found by
//    summing cached character widths, so a line is never laid out as text to
//    be measured), instead of the view measuring every line at each layout;
//  - the view lays out and scrolls to the bottom for a new line at once when
//    it last did so at least UpdateInterval ago on the program's clock, and
//    otherwise once that interval has passed, for all lines that came in it;
//  - while the list is hidden nothing is laid out, and lines added meanwhile
//    scroll it to the bottom when it is shown.
class TStatusList : public QListWidget {
    Q_OBJECT
public:
    static constexpr std::int64_t UpdateIntervalMicroseconds = 33000;

    explicit TStatusList(QWidget* parent = nullptr);
    ~TStatusList() override;

    void AddLine(const QString& line);

    // The size every line is laid out at.
    QSize LineSize();

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void showEvent(QShowEvent* event) override;

private:
    void Update();
    int EstimatedWidth(const QString& text);

    // Widths of the characters met so far; most are Latin-1.
    std::array<int, 256> latin1Widths_;
    QHash<QChar, int> otherWidths_;
    // Rows before this one have had their widths estimated.
    int estimatedRows_ = 0;
    int widestRow_ = -1;
    int widestEstimate_ = -1;

    bool layoutOwed_ = false;
    bool scrollOwed_ = false;
    bool scrollOnShow_ = false;
    bool updated_ = false;
    std::int64_t lastUpdate_ = 0;
    QTimer updateTimer_;
};

}  // namespace telvari
