#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>

#include "core/TextHelpers.h"
#include "ui/hexview/HexWindow.h"

namespace telvari {

namespace {

// The hint's lines end in "\r"; tool tips break lines at "\n" only.
QString ToolTipText(QString hint) {
    hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    hint.replace(u'\r', u'\n');
    return hint;
}

}  // namespace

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
    // With Ctrl or Alt a letter is a command, not a character to store.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (text.isEmpty() || text.front().unicode() < 32 || command) {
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
    // Digits that could not be stored are not shown as typed either.
    if (locked_ || ch.unicode() > 0xFF) return;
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

}  // namespace telvari
