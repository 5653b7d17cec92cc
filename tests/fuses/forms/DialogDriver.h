#pragma once

#include <gtest/gtest.h>

#include <functional>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "fuses/forms/FuseEditorForm.h"

namespace telvari::test {

// Runs an editor's dialog as the operator does: it is shown, the steps type into
// it and press one of its buttons, and its result is what that button gave.
inline TDialogRunner DrivenBy(std::function<void(QDialog&)> steps) {
    return [steps = std::move(steps)](QDialog& dialog) {
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        steps(dialog);
        const bool accepted = dialog.result() == QDialog::Accepted;
        dialog.hide();
        return accepted;
    };
}

// Empties a field with the keyboard.
inline void ClearField(QLineEdit* field) {
    if (!field->isEnabled()) {
        ADD_FAILURE() << "a disabled field takes no keys";
        return;
    }
    QTest::keyClick(field, Qt::Key_End);
    while (!field->text().isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
}

inline void TypeInto(QLineEdit* field, const char* text) {
    ClearField(field);
    QTest::keyClicks(field, text);
}

template <typename TField = QLineEdit>
TField* FieldOf(QDialog& dialog, const char* name) {
    auto* field = dialog.findChild<TField*>(name);
    EXPECT_NE(field, nullptr) << name;
    return field;
}

inline void Press(QDialog& dialog, const char* button) {
    auto* found = dialog.findChild<QPushButton*>(button);
    ASSERT_NE(found, nullptr) << button;
    QTest::mouseClick(found, Qt::LeftButton);
}

}  // namespace telvari::test
