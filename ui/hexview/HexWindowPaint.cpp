#include <QPainter>
#include <QStaticText>

#include "core/TextHelpers.h"
#include "ui/hexview/HexWindow.h"

namespace telvari {

void THexWindow::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Button));
    if (!data_) return;
    ShowCursorValue();
    const int cw = CharWidth();
    painter.fillRect(QRect(0, kMargin, 73 * cw + 8, viewport()->height()), backColor_);
    painter.setFont(font());
    painter.translate(0, kMargin);
    DrawRows(painter);
    DrawCursor(painter, cursor_);
}

void THexWindow::DrawCell(QPainter& painter, int x, int y, const QString& text, const QColor& colour) const {
    if (painter.pen().color() != colour) painter.setPen(colour);
    // Character by character, so every glyph starts on its own cell. Each
    // character's layout is kept between paints: laying the text out again
    // for every cell was most of the cost of a repaint.
    const int cw = CharWidth();
    for (int i = 0; i < text.size(); ++i) {
        const QPoint at(x + i * cw, y);
        const char16_t code = text[i].unicode();
        // Qt's text-in-a-rectangle drawing reads U+009C as its separator of
        // length variants and draws nothing for it; that path keeps the cell as
        // it always looked.
        if (code >= glyphs_.size() || code == 0x9C) {
            painter.drawText(QRect(at, QSize(cw, LineHeight())), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                             QString(text[i]));
            continue;
        }
        QStaticText& glyph = glyphs_[code];
        if (glyph.text().isEmpty()) {
            glyph.setTextFormat(Qt::PlainText);
            glyph.setText(QString(text[i]));
        }
        painter.drawStaticText(at, glyph);
    }
}

void THexWindow::DrawRows(QPainter& painter) const {
    const std::int64_t size = ImageSize();
    const int cw = CharWidth();
    const int lh = LineHeight();
    for (int k = 0; k <= LastRowShown(); ++k) {
        const std::int64_t first = 16 * (static_cast<std::int64_t>(topRow_) + k);
        if (first >= size) break;
        const int y = k * lh;
        DrawCell(painter, kMargin, y, QString::fromStdString(HexAddress(static_cast<std::uint32_t>(first))) + u' ',
                 labelColor_);
        const int count = static_cast<int>(std::min<std::int64_t>(16, size - first));
        for (int i = 0; i < count; ++i) {
            const auto address = static_cast<std::uint32_t>(first + i);
            DrawCell(painter, kMargin + 9 * cw + 3 * cw * i, y, HexByte(data_->GetValue(address)),
                     DigitColor(data_->GetStatus(address)));
        }
        // One cell per byte, so that a code the font has no glyph for cannot shift the others.
        for (int i = 0; i < count; ++i)
            DrawCell(painter, kMargin + 57 * cw + cw * i, y, QChar(data_->GetValue(static_cast<std::uint32_t>(first + i))),
                     asciiColor_);
    }
}

void THexWindow::DrawCursor(QPainter& painter, std::int64_t address) const {
    if (address >= ImageSize()) return;
    const int cw = CharWidth();
    const int lh = LineHeight();
    const int column = static_cast<int>(address % 16);
    const int y = lh * static_cast<int>(address / 16 - topRow_);
    const std::uint8_t value = data_->GetValue(static_cast<std::uint32_t>(address));
    if (pane_ == TPane::Ascii) {
        const int x = kMargin + 57 * cw + cw * column;
        painter.fillRect(QRect(x, y, cw, lh), Qt::black);
        DrawCell(painter, x, y, QChar(value), Qt::white);
        return;
    }
    const QRect cell(kMargin + 9 * cw + 3 * cw * column, y, 2 * cw, lh + 1);
    // Plain text cells are one line high; the edit highlight and its frame take one pixel more.
    if (!editing_) {
        painter.fillRect(cell.adjusted(0, 0, 0, -1), Qt::black);
        DrawCell(painter, cell.x(), y, HexByte(value), Qt::white);
        return;
    }
    painter.fillRect(cell, palette().color(QPalette::Highlight));
    DrawCell(painter, cell.x(), y, pending_, palette().color(QPalette::HighlightedText));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell.adjusted(0, 0, 0, -1));
}

}  // namespace telvari
