#include "ui/dialogs/PlugAndProgForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/dialogs/WindowPlacement.h"

namespace telvari {

TPlugnprog::TPlugnprog(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Plug and Program Mode");
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    DeviceID = new QLabel(this);
    QFont boldItalic = bold;
    boldItalic.setItalic(true);
    DeviceID->setFont(boldItalic);
    Operation = new QLabel(this);
    for (QLabel* label : {Label1, DeviceID, Operation}) label->setAlignment(Qt::AlignCenter);
    Label2 = new QLabel("Target must be powered externally. Set Power Off in Setup . ", this);
    Button1 = new QPushButton("Cancel", this);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, DeviceID, Operation, Label2, Button1}) layout->addWidget(w);
    connect(Button1, &QPushButton::clicked, this, [this] { ModalResult = mrCancel; });
}

void TPlugnprog::closeEvent(QCloseEvent* event) {
    if (ModalResult == mrNone) {
        QWidget::closeEvent(event);
        return;
    }
    ModalResult = mrCancel;
    event->ignore();
}

void TPlugnprog::showEvent(QShowEvent* event) {
    // Each start of the mode shows it over the main window; a window restored by
    // the system stays where it was.
    if (!event->spontaneous()) CentreOnOwner(*this);
    QWidget::showEvent(event);
}

}  // namespace telvari
