#include "fuses/forms/FuseEditorForm.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>

namespace telvari {

namespace {

// The menu captions name only the memory ("Fuses" under Program and under
// Read); standing alone, the buttons also name the command.
void Follow(QPushButton* button, const QAction* action, const QString& command) {
    auto update = [button, action, command] {
        const QString caption = action->text();
        button->setText(caption.startsWith(command) ? caption : command + caption);
        // A focused button that is disabled (while its command runs) passes the
        // focus on, and the scrolling page then jumps to the widget that takes it;
        // the editor holds the focus instead, so the page stays where it was.
        if (!action->isEnabled() && button->window()->focusWidget() == button) button->parentWidget()->setFocus();
        button->setEnabled(action->isEnabled());
    };
    update();
    QObject::connect(action, &QAction::changed, button, update);
}

}  // namespace

TFuseEditorForm::TFuseEditorForm(QWidget* parent)
    : QWidget(parent),
      programButton_(new QPushButton(tr("Program Fuses"), this)),
      readButton_(new QPushButton(tr("Read Fuses"), this)),
      runner_([](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }) {
    setWindowFlags(Qt::Widget);
    programButton_->setObjectName("Button1");
    readButton_->setObjectName("Button2");
    connect(programButton_, &QPushButton::clicked, this, &TFuseEditorForm::ProgramFusesRequested);
    connect(readButton_, &QPushButton::clicked, this, &TFuseEditorForm::ReadFusesRequested);
}

void TFuseEditorForm::FollowCommands(const QAction* programFuses, const QAction* readFuses) {
    Follow(programButton_, programFuses, QStringLiteral("Program "));
    Follow(readButton_, readFuses, QStringLiteral("Read "));
}

void TFuseEditorForm::SetDialogRunner(TDialogRunner runner) { runner_ = std::move(runner); }

bool TFuseEditorForm::RunDialog(QDialog& dialog) { return runner_(dialog); }

QHBoxLayout* TFuseEditorForm::CommandRow(QPushButton* editHex, QPushButton* defaults) {
    editorButtons_ = {editHex, defaults};
    auto* row = new QHBoxLayout;
    for (QPushButton* button : {programButton_, readButton_, editHex, defaults}) row->addWidget(button);
    row->addStretch();
    return row;
}

QScrollArea* TFuseEditorForm::ScrollingBody(QWidget* body) {
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName("EditorBody");
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(body);
    return scroller;
}

}  // namespace telvari
