#pragma once

#include <cstdint>
#include <optional>

#include <QLineEdit>

namespace telvari {

// A one-line entry of a hexadecimal number: only hexadecimal digits, shown in upper
// case, at most maxDigits of them; with validate also no value above 255.
class THexByteEdit : public QLineEdit {
    Q_OBJECT

public:
    THexByteEdit(int maxDigits, bool validate, QWidget* parent = nullptr);

    // The empty text reads as 0; larger values wrap at 32 bits.
    std::uint32_t Value() const;
    // As Value, but none while the field is empty: an emptied field is no value
    // the operator chose.
    std::optional<std::uint32_t> Entered() const;
    void SetValue(std::uint32_t value);
};

}  // namespace telvari
