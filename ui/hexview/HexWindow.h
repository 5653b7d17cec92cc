#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QStaticText>
#include <QString>
#include <array>
#include <cstdint>

#include "core/HexList.h"
#include "core/ProgStatus.h"

class QMenu;
class QPainter;

namespace telvari {

// Hexadecimal dump of one memory image, 16 bytes to a row: address column, byte
// pane and character pane. Byte digits are coloured by their status (failed, then
// verified, else normal), and the operator moves a cursor and edits bytes in place;
// an edited byte gets ps_normal.
//
// Use from the window:
//   SetData(&image)   bind an image (not owned) and reset the view;
//   ResetView()       after loading new contents into the bound image;
//   ClearData()       fill the image with 0xFF / ps_normal and drop a pending edit;
//   ImageChanged()    after anything else changed the bound image;
//   Redraw()          repaint the view as it is.
// A context menu is either a QMenu given to SetPopUpMenu or Qt's own context-menu
// policy with actions added to the view.
class THexWindow : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class TPane { Hex, Ascii };
    enum class TScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom, EndScroll };

    explicit THexWindow(QWidget* parent = nullptr);

    THexList* Data() const { return data_; }
    void SetData(THexList* image);
    void ResetView();
    void ClearData();
    // Something other than the view changed the bound image (a read, a fill, a
    // serial number): an edit begun on the old bytes is dropped, so that it neither
    // shows nor stores them over the new ones, and the view is repainted.
    void ImageChanged();
    void Redraw();
    // Repaints the whole control; the colour setters of the dump call it.
    void RecreateView();

    QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& colour);
    QColor LabelColor() const { return labelColor_; }
    void SetLabelColor(const QColor& colour);
    QColor DataColor() const { return dataColor_; }
    void SetDataColor(const QColor& colour);
    QColor AsciiColor() const { return asciiColor_; }
    void SetAsciiColor(const QColor& colour);
    // Taken at the next paint.
    QColor PassColor() const { return passColor_; }
    void SetPassColor(const QColor& colour) { passColor_ = colour; }
    QColor ErrorColor() const { return errorColor_; }
    void SetErrorColor(const QColor& colour) { errorColor_ = colour; }
    // Kept for the window's settings; editing does not consult it.
    bool readonly() const { return readonly_; }
    void SetReadonly(bool on) { readonly_ = on; }
    // While locked the operator still moves and scrolls but stores no byte: an
    // operation is reading, writing or comparing the image.
    bool Locked() const { return locked_; }
    void SetLocked(bool locked) { locked_ = locked; }
    // Shown on a right click; not owned.
    QMenu* PopUpMenu() const { return popUpMenu_; }
    void SetPopUpMenu(QMenu* menu) { popUpMenu_ = menu; }

    // Moves the cursor, limited to the image; leaving a byte with two digits
    // pending stores them.
    void SetCursor(std::int64_t address);
    void ScrollTo(TScrollCode code, int position, bool keepTop);

    std::uint32_t CursorAddress() const { return static_cast<std::uint32_t>(cursor_); }
    int TopRow() const { return topRow_; }
    TPane ActivePane() const { return pane_; }
    bool Editing() const { return editing_; }
    // Digits typed, or shown, for the cursor byte: empty, one or two upper-case digits.
    QString PendingText() const { return pending_; }
    // Index of the last row shown, counted from the top row.
    int LastRowShown() const;
    int CharWidth() const;
    int LineHeight() const;
    // The text of the hint for the byte under the mouse, with "\r" between lines.
    QString HintText() const { return hint_; }
    QColor DigitColor(TProgStatus status) const;
    // Wide enough for the whole dump, so a window sized by it shows the character pane.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The dump starts this far from the left and top edges of the client area.
    static constexpr int kMargin = 4;
    static QString HexByte(std::uint8_t value);

    bool HandleKey(QKeyEvent* event);
    void TypeCharacter(QChar ch);
    void PassTabToParent(QKeyEvent* event);
    void FollowCursor();
    void StoreByte(std::uint8_t value);
    void ShowCursorValue();
    void OnScrollBarAction(int action);
    void OnScrollBarMoved(int row);
    std::int64_t ImageSize() const;
    // The byte under a point of the client area, or -1; hexPane tells which pane.
    std::int64_t AddressAt(QPoint point, bool& hexPane) const;
    QString MakeHint(std::int64_t address, bool hexPane) const;

    void DrawRows(QPainter& painter) const;
    void DrawCursor(QPainter& painter, std::int64_t address) const;
    void DrawCell(QPainter& painter, int x, int y, const QString& text, const QColor& colour) const;

    THexList* data_ = nullptr;
    QColor backColor_{Qt::white};
    QColor labelColor_{0x00, 0x80, 0x00};
    QColor dataColor_{Qt::black};
    QColor asciiColor_{Qt::black};
    QColor passColor_{0x00, 0x80, 0x00};
    QColor errorColor_{0xFF, 0x00, 0x00};
    bool readonly_ = false;
    bool locked_ = false;
    QMenu* popUpMenu_ = nullptr;

    std::int64_t cursor_ = 0;
    int topRow_ = 0;
    // The view is moving the bar itself and has placed the rows already; after a
    // key the bar marks the cursor's row, which must not become the top row.
    bool placingBar_ = false;
    TPane pane_ = TPane::Hex;
    bool editing_ = false;
    QString pending_;
    QString hint_;
    std::int64_t lastHintAddress_ = -1;
    // Laid-out text of each character of the dump, by code; the painter lays
    // one out again when its font differs from the one it was made with.
    mutable std::array<QStaticText, 256> glyphs_;
};

}  // namespace telvari
