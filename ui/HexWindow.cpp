#include "ui/HexWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "core/TextHelpers.h"

namespace telvari {

namespace {

QFont DumpFont() {
    QFont font(QStringLiteral("Terminal"), 10);
    font.setFixedPitch(true);
    // A bitmap-like face: every glyph pixel has exactly the colour of its status.
    font.setStyleHint(QFont::TypeWriter, QFont::NoAntialias);
    if (QFontInfo(font).fixedPitch()) return font;
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Windows hint lines break at "\r"; Qt's tool tips break at "\n" only.
QString ToolTipText(QString hint) {
    hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    hint.replace(u'\r', u'\n');
    return hint;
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

int THexWindow::CharWidth() const { return fontMetrics().horizontalAdvance(u'0'); }

int THexWindow::LineHeight() const { return fontMetrics().height(); }

int THexWindow::LastRowShown() const { return (viewport()->height() - kMargin) / LineHeight() - 1; }

std::int64_t THexWindow::ImageSize() const { return data_ ? data_->GetSize() : 0; }

void THexWindow::StoreByte(std::uint8_t value) {
    // The image may have been emptied or shrunk under a pending edit; there is no byte to take it then.
    if (cursor_ >= ImageSize()) return;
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
    verticalScrollBar()->setValue(row);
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

bool THexWindow::event(QEvent* event) {
    // Tab belongs to the view (it switches panes) rather than to focus navigation.
    if (event->type() == QEvent::KeyPress && data_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void THexWindow::keyPressEvent(QKeyEvent* event) {
    if (!data_) {
        event->ignore();
        return;
    }
    if (HandleKey(event)) {
        FollowCursor();
        return;
    }
    const QString text = event->text();
    // Ctrl with a letter is a control code, not a character to store.
    if (text.isEmpty() || text.front().unicode() < 32 || event->modifiers().testFlag(Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    for (const QChar ch : text) TypeCharacter(ch);
}

bool THexWindow::HandleKey(QKeyEvent* event) {
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const std::int64_t rows = LastRowShown();
    const std::int64_t top = topRow_;
    switch (event->key()) {
        case Qt::Key_Backspace:
            if (editing_) pending_.clear();
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (ctrl) {
                PassTabToParent(event);
            } else {
                pending_.clear();
                pane_ = pane_ == TPane::Hex ? TPane::Ascii : TPane::Hex;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (editing_ && pending_.size() == 2) {
                editing_ = false;
                StoreByte(HexPairToByte(pending_.toStdString()));
            }
            break;
        case Qt::Key_Escape:
            if (editing_) {
                editing_ = false;
                pending_.clear();
            }
            break;
        case Qt::Key_PageUp: SetCursor(ctrl ? 16 * top : cursor_ - 16 * rows); break;
        case Qt::Key_PageDown: SetCursor(ctrl ? 16 * (top + rows) : cursor_ + 16 * rows); break;
        case Qt::Key_End: SetCursor(ctrl ? ImageSize() - 1 : cursor_ | 0xF); break;
        case Qt::Key_Home: SetCursor(ctrl ? 0 : cursor_ & ~std::int64_t{0xF}); break;
        case Qt::Key_Left: SetCursor(cursor_ - 1); break;
        case Qt::Key_Right: SetCursor(cursor_ + 1); break;
        case Qt::Key_Up:
            if (ctrl)
                ScrollTo(TScrollCode::ThumbPosition, topRow_ - 1, false);
            else
                SetCursor(cursor_ - 16);
            break;
        case Qt::Key_Down:
            if (ctrl)
                ScrollTo(TScrollCode::ThumbPosition, topRow_ + 1, false);
            else
                SetCursor(cursor_ + 16);
            break;
        case Qt::Key_Control: break;
        default: return false;
    }
    return true;
}

void THexWindow::PassTabToParent(QKeyEvent* event) {
    editing_ = false;
    pending_.clear();
    QWidget* parent = parentWidget();
    if (!parent) return;
    parent->setFocus(Qt::TabFocusReason);
    // Ctrl+Tab then switches the page of the tab control the view sits on.
    QCoreApplication::postEvent(parent, new QKeyEvent(event->type(), event->key(), event->modifiers(), event->text(),
                                                      event->isAutoRepeat(), static_cast<quint16>(event->count())));
}

void THexWindow::FollowCursor() {
    const std::int64_t rows = LastRowShown();
    if (cursor_ < 16 * static_cast<std::int64_t>(topRow_) || cursor_ > 16 * (topRow_ + rows))
        topRow_ = static_cast<int>(cursor_ / 16);
    SetCursor(cursor_);
    ScrollTo(TScrollCode::ThumbPosition, static_cast<int>(cursor_ / 16), true);
}

void THexWindow::TypeCharacter(QChar ch) {
    // An empty image has no byte to take the character.
    if (ImageSize() == 0 || ch.unicode() > 0xFF) return;
    if (pane_ == TPane::Ascii) {
        StoreByte(static_cast<std::uint8_t>(ch.unicode()));
        editing_ = false;
        pending_.clear();
        SetCursor(cursor_ + 1);
        Redraw();
        return;
    }
    const QChar digit = ch.toUpper();
    if (!((digit >= u'0' && digit <= u'9') || (digit >= u'A' && digit <= u'F'))) return;
    if (pending_.isEmpty()) {
        editing_ = true;
        pending_ = digit;
    } else if (pending_.size() == 1) {
        pending_ += digit;
        editing_ = false;
        StoreByte(HexPairToByte(pending_.toStdString()));
        pending_.clear();
        SetCursor(cursor_ + 1);
    } else {
        pending_ = digit;
    }
    Redraw();
}

std::int64_t THexWindow::AddressAt(QPoint point, bool& hexPane) const {
    const int cw = CharWidth();
    const int x = point.x();
    const int y = point.y();
    // Integer division truncates toward zero, so a point just left of or above the
    // dump still counts as column or row 0.
    const int column = (x - kMargin - 9 * cw) / (3 * cw);
    const int row = (y - kMargin) / LineHeight();
    const std::int64_t rowStart = 16 * static_cast<std::int64_t>(topRow_) + 16 * static_cast<std::int64_t>(row);
    if (x > kMargin + 9 * cw && column <= 15 && y > kMargin) {
        hexPane = true;
        return rowStart + column;
    }
    if (column > 15) {
        hexPane = false;
        const int character = (x - kMargin - 57 * cw) / cw;
        if (character < 16) return rowStart + character;
    }
    return -1;
}

void THexWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (popUpMenu_) popUpMenu_->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !data_) return;
    setFocus(Qt::MouseFocusReason);
    pending_.clear();
    editing_ = false;
    bool hexPane = true;
    const std::int64_t address = AddressAt(event->position().toPoint(), hexPane);
    if (hexPane && address >= 0) {
        SetCursor(address);
        pane_ = TPane::Hex;
    }
    if (!hexPane) {
        pane_ = TPane::Ascii;
        if (address >= 0) SetCursor(address);
    }
    editing_ = true;
    Redraw();
}

void THexWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!data_) return;
    bool hexPane = true;
    std::int64_t address = -1;
    if (!QApplication::overrideCursor()) address = AddressAt(event->position().toPoint(), hexPane);
    if (address >= ImageSize()) address = -1;
    hint_ = address >= 0 ? MakeHint(address, hexPane) : QString();
    viewport()->setToolTip(ToolTipText(hint_));
    if (address == lastHintAddress_) return;
    lastHintAddress_ = address;
    if (!QToolTip::isVisible()) return;
    QToolTip::hideText();
    if (!hint_.isEmpty()) QToolTip::showText(event->globalPosition().toPoint(), ToolTipText(hint_), viewport());
}

QString THexWindow::MakeHint(std::int64_t address, bool hexPane) const {
    const std::uint8_t value = data_->GetValue(static_cast<std::uint32_t>(address));
    const QString bits = QString::fromStdString(ByteToBinStr(value));
    return QStringLiteral("Address : 0x") + QString::fromStdString(HexAddress(static_cast<std::uint32_t>(address))) +
           (hexPane ? QStringLiteral("\r") : QStringLiteral("\r\n")) + QStringLiteral("Hex Data: 0x") + HexByte(value) +
           QStringLiteral("\r") + QStringLiteral("Dec Data: ") + QString::number(value) + QStringLiteral("\r") +
           QStringLiteral("Bin Data: ") + bits.left(4) + u' ' + bits.mid(4) + QStringLiteral("\r") +
           QStringLiteral("As Ascii: ") + QChar(value);
}

void THexWindow::wheelEvent(QWheelEvent* event) {
    // The view scrolls by its bar and keys only; the wheel would move the bar's
    // thumb without moving the rows.
    event->ignore();
}

void THexWindow::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    Redraw();
}

}  // namespace telvari
