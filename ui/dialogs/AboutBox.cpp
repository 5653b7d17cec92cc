#include "ui/dialogs/AboutBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FileVersionInfo.h"
#include "ui/commands/DocumentOpener.h"
#include "ui/commands/WebPages.h"
#include "ui/dialogs/WindowPlacement.h"

namespace telvari {

namespace {

// A chip with its pins: the program's logo, drawn rather than shipped as a file.
QPixmap Logo() {
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xA0, 0xA0, 0xA0));
    for (int pin = 0; pin < 5; ++pin) {
        painter.drawRect(8 + pin * 11, 2, 5, 10);
        painter.drawRect(8 + pin * 11, 52, 5, 10);
    }
    painter.setBrush(QColor(0x20, 0x30, 0x50));
    painter.drawRoundedRect(4, 10, 56, 44, 4, 4);
    painter.setBrush(QColor(0xE0, 0x80, 0x20));
    painter.drawEllipse(10, 16, 7, 7);
    return picture;
}

}  // namespace

TAboutForm1::TAboutForm1(const std::string& fileVersion, TDocumentOpener& opener, QWidget* parent)
    : QDialog(parent), opener_(opener) {
    setWindowTitle("About");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setPixmap(Logo());
    top->addWidget(Image1);
    auto* texts = new QVBoxLayout;
    Label1 = new QLabel("TELVARI", this);
    QFont title = Label1->font();
    title.setPointSize(title.pointSize() * 2);
    title.setBold(true);
    Label1->setFont(title);
    Label2 = new QLabel(QString::fromStdString("Version Number: " + fileVersion), this);
    Label3 = new QLabel(ProgramCopyright, this);
    for (QLabel* label : {Label1, Label2, Label3}) texts->addWidget(label);
    top->addLayout(texts);
    top->addStretch();
    layout->addLayout(top);

    auto* link = new QHBoxLayout;
    Label4 = new QLabel("Check New Version", this);
    QFont underlined = Label4->font();
    underlined.setUnderline(true);
    Label4->setFont(underlined);
    QPalette palette = Label4->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    Label4->setPalette(palette);
    // Qt shows the widget's cursor while the mouse is over it and the arrow again
    // once it leaves.
    Label4->setCursor(Qt::UpArrowCursor);
    Label4->installEventFilter(this);
    Label5 = new QLabel("of TELVARI on Vorla web site", this);
    link->addWidget(Label4);
    link->addWidget(Label5);
    link->addStretch();
    layout->addLayout(link);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton("Close", this);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    adjustSize();
    CentreOnScreen(*this);
}

void TAboutForm1::Label4Click() { opener_.Open(QUrl(DownloadPageUrl)); }

bool TAboutForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label4 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label4Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace telvari
