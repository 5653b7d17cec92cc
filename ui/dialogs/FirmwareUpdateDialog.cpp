#include "ui/dialogs/FirmwareUpdateDialog.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FirmwareUpdateFile.h"
#include "ui/window/Prompter.h"

namespace telvari {

TUpdateForm::TUpdateForm(TPrompter& prompter, TProgrammerHost& host, QWidget* parent)
    : QDialog(parent), Update(*this, host), prompter_(prompter) {
    Update.PassPhrase = UpdatePassPhrase;
    setWindowTitle("Firmware Updater");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Programmer ID:  ", this));
    Label2 = new QLabel(this);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    top->addWidget(Label2);
    top->addStretch();
    layout->addLayout(top);
    Label6 = new QLabel(this);
    layout->addWidget(Label6);
    layout->addWidget(new QLabel("Click Update Button to do Firmware Update", this));
    UpdateButton = new QPushButton("Update", this);
    layout->addWidget(UpdateButton);
    Label4 = new QLabel(this);
    layout->addWidget(Label4);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);
    Label3 = new QLabel(this);
    layout->addWidget(Label3);
    CloseButton1 = new QPushButton("Close", this);
    layout->addWidget(CloseButton1);
    connect(UpdateButton, &QPushButton::clicked, this, [this] { UpdateButtonClick(); });
    connect(CloseButton1, &QPushButton::clicked, this, &QDialog::accept);
}

void TUpdateForm::FormShow(const QString& connection) {
    Label2->setText(connection);
    SetUpdateEnabled(true);
    Update.Start();
    Label3->clear();
    Label4->clear();
    Label6->setText("New Firmware Version : " + QString::fromStdString(Update.VersionText));
}

void TUpdateForm::UpdateButtonClick() {
    if (attemptRunning_) return;
    attemptRunning_ = true;
    UpdateButton->setEnabled(false);
    CloseButton1->setEnabled(false);
    // The attempt reports its own failures; whatever else leaves it must not leave
    // the dialog locked.
    const auto unlock = [this] {
        attemptRunning_ = false;
        UpdateButton->setEnabled(updateEnabled_);
        CloseButton1->setEnabled(true);
    };
    try {
        Update.UpdateAttempt();
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
}

void TUpdateForm::done(int result) {
    if (!attemptRunning_) QDialog::done(result);
}

void TUpdateForm::ShowError(const std::string& text) {
    prompter_.ShowMessage(TMessageIcon::Error, QString::fromStdString(text));
}

void TUpdateForm::SetStepText(const std::string& text) { Label4->setText(QString::fromStdString(text)); }

void TUpdateForm::SetResultText(const std::string& text, bool blue) {
    Label3->setStyleSheet(blue ? "color: blue" : "color: black");
    Label3->setText(QString::fromStdString(text));
}

void TUpdateForm::ShowProgress(int position, int total) {
    if (position != -1 && total != -1) {
        if (position == 0) {
            ProgressBar1->setValue(0);
        } else {
            ProgressBar1->setMaximum(total);
            ProgressBar1->setValue(position);
            ProgressBar1->repaint();
        }
    }
    QCoreApplication::processEvents();
}

void TUpdateForm::SetUpdateEnabled(bool enabled) {
    updateEnabled_ = enabled;
    UpdateButton->setEnabled(enabled && !attemptRunning_);
}

}  // namespace telvari
