#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace telvari {

class TDocumentOpener;

// "About": the program's name, version and copyright, and a link to the maker's
// download page. Created for each showing.
class TAboutForm1 : public QDialog {
    Q_OBJECT

public:
    TAboutForm1(const std::string& fileVersion, TDocumentOpener& opener, QWidget* parent = nullptr);

    // The "Check New Version" link.
    void Label4Click();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Image1;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* Button1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDocumentOpener& opener_;
};

}  // namespace telvari
