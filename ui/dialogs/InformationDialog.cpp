#include "ui/dialogs/InformationDialog.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/window/Prompter.h"

namespace telvari {

QString InformationClipboardText(const QString& softwareRevision, const QString& firmwareRevision,
                                 const QStringList& lines) {
    QString text = "ISP Information\r\nISP Software Revision: " + softwareRevision +
                   "\r\nISP Firmware Revision: " + firmwareRevision + "\r\nAdditional Information:\r\n";
    for (const QString& line : lines) text += line + "\r\n";
    return text;
}

TFISPStat::TFISPStat(QWidget* parent) : QDialog(parent) {
    setWindowTitle("ISP Information");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    SoftRev = new QLabel(this);
    FirmRev = new QLabel(this);
    for (QLabel* value : {SoftRev, FirmRev}) value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(new QLabel("ISP Version:", this), 0, 0);
    grid->addWidget(SoftRev, 0, 1);
    grid->addWidget(new QLabel("ISP Firmware Revision:", this), 1, 0);
    grid->addWidget(FirmRev, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addWidget(new QLabel("Additional Information:", this));
    AddInfo = new QListWidget(this);
    layout->addWidget(AddInfo);

    auto* buttons = new QHBoxLayout;
    CloseButton = new QPushButton("Close", this);
    CloseButton->setDefault(true);
    Button2 = new QPushButton("Copy to Clipboard", this);
    // Escape rejects a QDialog; Close and Escape both just close it.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &TFISPStat::Button2Click);
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    resize(420, 320);
}

void TFISPStat::ShowInfo(TPrompter& prompter, const std::string& softwareRevision,
                         const std::string& firmwareRevision, const std::vector<std::string>& info) {
    SoftRev->setText(QString::fromStdString(softwareRevision));
    FirmRev->setText(QString::fromStdString(firmwareRevision));
    for (const std::string& line : info) AddInfo->addItem(QString::fromStdString(line));
    prompter.ExecDialog(*this);
}

void TFISPStat::Button2Click() {
    QStringList lines;
    for (int i = 0; i < AddInfo->count(); ++i) lines << AddInfo->item(i)->text();
    QGuiApplication::clipboard()->setText(InformationClipboardText(SoftRev->text(), FirmRev->text(), lines));
}

}  // namespace telvari
