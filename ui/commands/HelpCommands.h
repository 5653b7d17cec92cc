#pragma once

#include <QObject>
#include <QString>

#include "ui/commands/DocumentOpener.h"

namespace telvari {

class TMainWindow;

// The Help menu: help contents, hardware manual, readme, the maker's web pages
// and the About box, bound to the window's actions.
class THelpCommands : public QObject, private TDocumentOpener {
    Q_OBJECT

public:
    // Connects the actions and their enabled rules; the window owns the object.
    explicit THelpCommands(TMainWindow& window);

    // Documents and pages open through this opener; tests put a recording one in
    // place (the caller keeps it alive), nullptr brings back the desktop's.
    void SetOpener(TDocumentOpener* opener) { opener_ = opener ? opener : &desktop_; }

    // Where readme.txt, the help file and the hardware manual lie: the program's folder.
    QString ProgramFolder;
    QString HelpFile() const;

    void ShowHelpContents();
    void HardwareManual1Click();
    bool ViewReadMeUpdate() const;
    void ViewReadMeExecute();
    void Homepage1Click();
    void Checkforupdate1Click();
    void About1Click();

private:
    QString ReadmeFile() const;
    // Opens through the opener; where nothing could show it (no viewer or browser
    // installed) a box says so, which the desktop itself would not.
    bool Open(const QUrl& url) override;

    TMainWindow& window_;
    TDesktopOpener desktop_;
    TDocumentOpener* opener_ = &desktop_;
};

}  // namespace telvari
