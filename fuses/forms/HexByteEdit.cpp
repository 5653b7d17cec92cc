#include "fuses/forms/HexByteEdit.h"

#include <QValidator>

namespace telvari {

namespace {

class THexValidator : public QValidator {
public:
    THexValidator(bool validate, QObject* parent) : QValidator(parent), validate_(validate) {}

    void fixup(QString& input) const override { input = input.toUpper(); }

    State validate(QString& input, int&) const override {
        input = input.toUpper();
        for (QChar c : input)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return Invalid;
        if (validate_ && !input.isEmpty() && input.toUInt(nullptr, 16) > 0xFF) return Invalid;
        return Acceptable;
    }

private:
    bool validate_;
};

}  // namespace

THexByteEdit::THexByteEdit(int maxDigits, bool validate, QWidget* parent) : QLineEdit(parent) {
    setMaxLength(maxDigits);
    setValidator(new THexValidator(validate, this));
    SetValue(0);
}

std::uint32_t THexByteEdit::Value() const {
    std::uint32_t value = 0;
    for (QChar c : text()) value = value * 16 + static_cast<std::uint32_t>(QString(c).toUInt(nullptr, 16));
    return value;
}

std::optional<std::uint32_t> THexByteEdit::Entered() const {
    if (text().isEmpty()) return std::nullopt;
    return Value();
}

void THexByteEdit::SetValue(std::uint32_t value) { setText(QString::number(value, 16).toUpper()); }

}  // namespace telvari
