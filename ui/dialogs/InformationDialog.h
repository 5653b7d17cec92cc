#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace telvari {

class TPrompter;

// The text Copy to Clipboard puts on the clipboard: four heading lines, then the
// information lines, each ended by CR LF.
QString InformationClipboardText(const QString& softwareRevision, const QString& firmwareRevision,
                                 const QStringList& lines);

// "ISP Information": what a programmer reports about itself. Created for one
// showing by the drivers' information command.
class TFISPStat : public QDialog {
    Q_OBJECT

public:
    explicit TFISPStat(QWidget* parent = nullptr);

    // Fills the dialog and shows it modally through the prompter.
    void ShowInfo(TPrompter& prompter, const std::string& softwareRevision, const std::string& firmwareRevision,
                  const std::vector<std::string>& info);
    void Button2Click();

    QLabel* SoftRev;
    QLabel* FirmRev;
    QListWidget* AddInfo;
    QPushButton* CloseButton;
    QPushButton* Button2;
};

}  // namespace telvari
