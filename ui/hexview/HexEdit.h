#pragma once

#include <QLineEdit>
#include <cstdint>

namespace telvari {

// The base a THexEdit shows its number in: 16, 10, 8 or 2.
enum TEditBase { ebHex, ebDec, ebOct, ebBin };

// One-line entry of a whole number from 0 to 0xFFFFFFFF in base 16, 10, 8 or 2.
//
// Every edit (typing, Backspace, Delete, cut, paste, drop, undo) that would leave
// a text that is not a number of the base, that does not fit in 32 bits, that is
// longer than MaxLength and longer than before, or (with Validate on) that lies
// outside MinValue to MaxValue is refused as a whole. Typed letters are taken in upper case. When the
// focus leaves, the text is clamped and rewritten in canonical form.
//
// Dialogs set the properties in the order NumBase, MaxLength, MaxValue, MinValue,
// Validate, Value; each of NumBase, MinValue, MaxValue and Validate re-formats the
// current value at once. Read and write the number with Value and SetValue, not
// with text(); textChanged is the change notification.
//
// Use SetMaxLength, not QLineEdit::setMaxLength: a value written by SetValue may be
// longer than the limit (binary digits beyond the padding) and must show whole.
class THexEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THexEdit(QWidget* parent = nullptr);

    TEditBase NumBase() const { return numBase_; }
    void SetNumBase(TEditBase base);

    // Longest text the operator may enter; 0 means no limit. A longer text that
    // SetValue wrote may still be shortened. In base 2 values are also padded on
    // the left with "0" to this length.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);

    // Limits, applied only while Validate is on. A negative setting is stored as 0.
    std::uint32_t MinValue() const { return minValue_; }
    void SetMinValue(std::int64_t value);
    std::uint32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int64_t value);
    bool Validate() const { return validate_; }
    void SetValidate(bool on);

    // Value parses the current text; SetValue clamps and writes the canonical text.
    std::uint32_t Value() const { return TextToValue(text()); }
    void SetValue(std::int64_t value);

    // Select the whole text when the focus enters other than by a left click (default on).
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool on) { autoSelect_ = on; }

    // Digits of the base, without any check; wraps at 32 bits; the empty text is 0.
    std::uint32_t TextToValue(const QString& text) const;
    // Upper-case digits, at least one; base 2 padded to MaxLength.
    QString ValueToText(std::uint32_t value) const;
    // Negative to 0; with Validate on, into MinValue to MaxValue; at most 0xFFFFFFFF.
    std::uint32_t ClampValue(std::int64_t value) const;
    // Only digits of the base ('0'-'9', 'A'-'F'), a value that fits in 32 bits and,
    // with Validate on, within the limits. The empty text passes as 0.
    bool IsValidText(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TEditBase numBase_ = ebHex;
    int maxLength_ = 0;
    std::uint32_t minValue_ = 0;
    std::uint32_t maxValue_ = 0;
    bool validate_ = false;
    bool autoSelect_ = true;
};

}  // namespace telvari
