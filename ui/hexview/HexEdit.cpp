#include "ui/hexview/HexEdit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace telvari {

namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::uint32_t>::max();

std::uint32_t Radix(TEditBase base) {
    switch (base) {
        case ebDec: return 10;
        case ebOct: return 8;
        case ebBin: return 2;
        case ebHex: break;
    }
    return 16;
}

std::uint32_t LimitSetting(std::int64_t value) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, kLargest));
}

// MaxLength bounds what the operator adds, not what is there: a text SetValue made
// longer (binary digits beyond the padding) can still be shortened or overtyped.
bool AcceptableText(const THexEdit& edit, const QString& before, const QString& after) {
    const bool grows = edit.MaxLength() > 0 && after.size() > edit.MaxLength() && after.size() > before.size();
    return !grows && edit.IsValidText(after);
}

// One rule for every way the text can change, so that the context menu, drops and
// undo are held to the same limits as the keyboard.
class TEntryValidator : public QValidator {
public:
    explicit TEntryValidator(THexEdit& edit) : QValidator(&edit), edit_(edit) {
        // The line edit announces a change only after validating it, so this is
        // the text the edit under validation started from.
        connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { shown_ = text; });
    }

    State validate(QString& input, int&) const override {
        return AcceptableText(edit_, shown_, input) ? Acceptable : Invalid;
    }

private:
    const THexEdit& edit_;
    QString shown_;
};

}  // namespace

THexEdit::THexEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new TEntryValidator(*this));
    SetValue(0);
}

void THexEdit::SetNumBase(TEditBase base) {
    const std::uint32_t value = Value();
    numBase_ = base;
    SetValue(value);
}

void THexEdit::SetMaxLength(int length) { maxLength_ = std::max(length, 0); }

void THexEdit::SetMinValue(std::int64_t value) {
    const std::uint32_t current = Value();
    minValue_ = LimitSetting(value);
    SetValue(current);
}

void THexEdit::SetMaxValue(std::int64_t value) {
    const std::uint32_t current = Value();
    maxValue_ = LimitSetting(value);
    SetValue(current);
}

void THexEdit::SetValidate(bool on) {
    const std::uint32_t current = Value();
    validate_ = on;
    SetValue(current);
}

void THexEdit::SetValue(std::int64_t value) { setText(ValueToText(ClampValue(value))); }

std::uint32_t THexEdit::TextToValue(const QString& text) const {
    const std::uint32_t radix = Radix(numBase_);
    std::uint32_t value = 0;
    for (const QChar ch : text) {
        int digit = ch.unicode() - '0';
        if (digit > 10) digit -= 7;
        value = value * radix + static_cast<std::uint32_t>(digit);
    }
    return value;
}

QString THexEdit::ValueToText(std::uint32_t value) const {
    QString text = QString::number(value, static_cast<int>(Radix(numBase_))).toUpper();
    if (numBase_ == ebBin && text.size() < maxLength_) text = text.rightJustified(maxLength_, u'0');
    return text;
}

std::uint32_t THexEdit::ClampValue(std::int64_t value) const {
    if (value < 0) value = 0;
    if (validate_) {
        if (value < minValue_) value = minValue_;
        if (value > maxValue_) value = maxValue_;
    }
    return static_cast<std::uint32_t>(std::min(value, kLargest));
}

bool THexEdit::IsValidText(const QString& text) const {
    const std::uint32_t radix = Radix(numBase_);
    std::uint64_t value = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        std::uint32_t digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        if (digit >= radix) return false;
        value = value * radix + digit;
        // A longer number would wrap to a different value.
        if (value > static_cast<std::uint64_t>(kLargest)) return false;
    }
    return !validate_ || (value >= minValue_ && value <= maxValue_);
}

void THexEdit::keyPressEvent(QKeyEvent* event) {
    const QString before = text();
    const int caret = cursorPosition();
    const int selectedFrom = selectionStart();
    const int selectionLength = selectedText().size();

    const QString typed = event->text();
    const QString upper = typed.toUpper();
    if (upper == typed || event->modifiers().testFlag(Qt::ControlModifier)) {
        QLineEdit::keyPressEvent(event);
    } else {
        QKeyEvent raised(event->type(), event->key(), event->modifiers(), upper, event->isAutoRepeat(),
                         static_cast<quint16>(event->count()));
        QLineEdit::keyPressEvent(&raised);
        event->setAccepted(raised.isAccepted());
    }

    // The validator lets any edit through while the text is already out of the
    // limits (a lower limit above an empty text), so keystrokes are checked here too.
    if (text() == before || AcceptableText(*this, before, text())) return;
    setText(before);
    if (selectionLength > 0)
        setSelection(selectedFrom, selectionLength);
    else
        setCursorPosition(caret);
}

void THexEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (autoSelect_ && !QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) selectAll();
}

void THexEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    SetValue(Value());
}

}  // namespace telvari
