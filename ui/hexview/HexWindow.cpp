#include "ui/hexview/HexWindow.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

#include "core/TextHelpers.h"

namespace telvari {

namespace {

// The dump gives every character a cell as wide as a '0', so a face fits when
// every printable ASCII character advances as far. Qt's fixed-pitch flag is no
// such test: it calls some faces proportional whose glyphs are all one width.
bool DrawsInOneWidth(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(u'0');
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        if (metrics.horizontalAdvance(QChar(c)) != width) return false;
    }
    return true;
}

QFont DumpFont() {
    QFont font(QStringLiteral("Terminal"), 10);
    font.setFixedPitch(true);
    // A bitmap-like face: every glyph pixel has exactly the colour of its status.
    font.setStyleHint(QFont::TypeWriter, QFont::NoAntialias);
    if (!DrawsInOneWidth(font)) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(10);
        font.setStyleStrategy(QFont::NoAntialias);
    }
    return font;
}

}  // namespace

QString THexWindow::HexByte(std::uint8_t value) {
    return QStringLiteral("%1").arg(value, 2, 16, QChar(u'0')).toUpper();
}

THexWindow::THexWindow(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(DumpFont());
    resize(150, 100);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setRange(0, 0);
    viewport()->setMouseTracking(true);
    viewport()->setToolTip(QStringLiteral("Test"));
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &THexWindow::OnScrollBarAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &THexWindow::OnScrollBarMoved);
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this,
            [this] { ScrollTo(TScrollCode::ThumbPosition, verticalScrollBar()->sliderPosition(), false); });
}

void THexWindow::SetData(THexList* image) {
    data_ = image;
    if (image) ResetView();
    viewport()->update();
}

void THexWindow::ResetView() {
    cursor_ = 0;
    topRow_ = 0;
    editing_ = false;
    pending_.clear();
    const QScopedValueRollback placing(placingBar_, true);
    verticalScrollBar()->setRange(0, static_cast<int>(ImageSize() / 16));
    verticalScrollBar()->setPageStep(16);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void THexWindow::ClearData() {
    if (data_) data_->Clear();
    editing_ = false;
    pending_.clear();
}

void THexWindow::ImageChanged() {
    editing_ = false;
    pending_.clear();
    Redraw();
}

void THexWindow::Redraw() {
    ShowCursorValue();
    viewport()->update();
}

void THexWindow::RecreateView() {
    update();
    viewport()->update();
}

void THexWindow::SetBackColor(const QColor& colour) {
    backColor_ = colour;
    RecreateView();
}

void THexWindow::SetLabelColor(const QColor& colour) {
    labelColor_ = colour;
    RecreateView();
}

void THexWindow::SetDataColor(const QColor& colour) {
    dataColor_ = colour;
    RecreateView();
}

void THexWindow::SetAsciiColor(const QColor& colour) {
    asciiColor_ = colour;
    RecreateView();
}

QColor THexWindow::DigitColor(TProgStatus status) const {
    if (status & ps_failed) return errorColor_;
    if (status & ps_verified) return passColor_;
    return dataColor_;
}

QSize THexWindow::sizeHint() const {
    const int dump = 73 * CharWidth() + 2 * kMargin;
    return {dump + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 100};
}

// Unsmoothed outline faces fill their whole advance, so neighbouring digits
// would touch; one pixel more per cell keeps "FF" readable.
int THexWindow::CharWidth() const { return fontMetrics().horizontalAdvance(u'0') + 1; }

int THexWindow::LineHeight() const { return fontMetrics().height(); }

int THexWindow::LastRowShown() const { return (viewport()->height() - kMargin) / LineHeight() - 1; }

std::int64_t THexWindow::ImageSize() const { return data_ ? data_->GetSize() : 0; }

void THexWindow::StoreByte(std::uint8_t value) {
    // An empty image, or one shrunk under a pending edit, has no byte to take the value.
    if (locked_ || cursor_ >= ImageSize()) return;
    data_->SetValue(static_cast<std::uint32_t>(cursor_), value);
    data_->SetStatus(static_cast<std::uint32_t>(cursor_), ps_normal);
}

void THexWindow::ShowCursorValue() {
    if (editing_ && pane_ == TPane::Hex && pending_.isEmpty() && cursor_ < ImageSize())
        pending_ = HexByte(data_->GetValue(static_cast<std::uint32_t>(cursor_)));
}

void THexWindow::SetCursor(std::int64_t address) {
    if (editing_ && pane_ == TPane::Hex && pending_.size() == 2) {
        editing_ = false;
        StoreByte(HexPairToByte(pending_.toStdString()));
    } else if (editing_ && pane_ == TPane::Ascii) {
        editing_ = false;
    }
    pending_.clear();
    if (address >= ImageSize()) address = ImageSize() - 1;
    if (address < 0) address = 0;
    cursor_ = address;
}

void THexWindow::ScrollTo(TScrollCode code, int position, bool keepTop) {
    const int current = verticalScrollBar()->value();
    const int last = static_cast<int>(ImageSize() / 16);
    const int rows = LastRowShown();
    int row = 0;
    switch (code) {
        case TScrollCode::LineUp: row = current - 1; break;
        case TScrollCode::LineDown: row = current + 1; break;
        case TScrollCode::PageUp: row = current - rows; break;
        case TScrollCode::PageDown: row = current + rows; break;
        case TScrollCode::ThumbPosition: row = position; break;
        case TScrollCode::Top: row = 0; break;
        case TScrollCode::Bottom: row = last; break;
        case TScrollCode::ThumbTrack:
        case TScrollCode::EndScroll: return;
    }
    row = std::clamp(row, 0, last);
    {
        const QScopedValueRollback placing(placingBar_, true);
        verticalScrollBar()->setValue(row);
    }
    if (!keepTop) {
        topRow_ = row;
        if (cursor_ / 16 < row)
            SetCursor(16 * static_cast<std::int64_t>(row));
        else if (cursor_ / 16 >= row + rows)
            SetCursor(16 * static_cast<std::int64_t>(row + rows));
    }
    Redraw();
}

void THexWindow::OnScrollBarAction(int action) {
    // The new row is worked out here; the bar's own step would otherwise win.
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: ScrollTo(TScrollCode::LineUp, 0, false); break;
        case QAbstractSlider::SliderSingleStepAdd: ScrollTo(TScrollCode::LineDown, 0, false); break;
        case QAbstractSlider::SliderPageStepSub: ScrollTo(TScrollCode::PageUp, 0, false); break;
        case QAbstractSlider::SliderPageStepAdd: ScrollTo(TScrollCode::PageDown, 0, false); break;
        case QAbstractSlider::SliderToMinimum: ScrollTo(TScrollCode::Top, 0, false); break;
        case QAbstractSlider::SliderToMaximum: ScrollTo(TScrollCode::Bottom, 0, false); break;
        default: break;
    }
}

// The bar also moves without an action of its own: by the wheel, over the rows or
// over the bar, and by "Scroll here" in its menu. The rows follow such a move as
// they follow the thumb; while the thumb is dragged they wait for its release.
void THexWindow::OnScrollBarMoved(int row) {
    if (placingBar_ || verticalScrollBar()->isSliderDown()) return;
    ScrollTo(TScrollCode::ThumbPosition, row, false);
}

void THexWindow::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    Redraw();
}

}  // namespace telvari
