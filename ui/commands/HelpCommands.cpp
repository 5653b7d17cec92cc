#include "ui/commands/HelpCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>

#include "core/TextFile.h"
#include "ui/commands/WebPages.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

// The readme holds a few kilobytes of text.
constexpr std::uint64_t MaxReadmeSize = 1024 * 1024;

}  // namespace

THelpCommands::THelpCommands(TMainWindow& window)
    : QObject(&window), ProgramFolder(QCoreApplication::applicationDirPath()), window_(window) {
    window.OnTriggered("HelpTopics", [this] { ShowHelpContents(); });
    window.OnTriggered("HardwareManual", [this] { HardwareManual1Click(); });
    window.OnTriggered("ViewReadMe", [this] { ViewReadMeExecute(); });
    window.SetEnabledRule("ViewReadMe", [this] { return ViewReadMeUpdate(); });
    window.OnTriggered("Homepage1", [this] { Homepage1Click(); });
    window.OnTriggered("Checkforupdate1", [this] { Checkforupdate1Click(); });
    window.OnTriggered("About", [this] { About1Click(); });
}

QString THelpCommands::HelpFile() const { return QDir(ProgramFolder).filePath("ISP.CHM"); }

QString THelpCommands::ReadmeFile() const { return QDir(ProgramFolder).filePath("readme.txt"); }

bool THelpCommands::Open(const QUrl& url) {
    if (opener_->Open(url)) return true;
    const QString place = url.isLocalFile() ? url.toLocalFile() : url.toString();
    window_.Prompter().ShowMessage(TMessageIcon::Warning, "No program was found to open " + place);
    return false;
}

void THelpCommands::ShowHelpContents() { Open(QUrl::fromLocalFile(HelpFile())); }

void THelpCommands::HardwareManual1Click() {
    // The manual is installed with the program; the current folder is wherever the
    // program was started from.
    Open(QUrl::fromLocalFile(QDir(ProgramFolder).filePath("hardwaremanual.pdf")));
}

bool THelpCommands::ViewReadMeUpdate() const { return QFileInfo::exists(ReadmeFile()); }

void THelpCommands::ViewReadMeExecute() {
    window_.StartOp("README: Loading File");
    window_.ClearStatus();
    for (const std::string& line : ReadTextLines(ReadmeFile().toStdString(), MaxReadmeSize))
        window_.StatusList()->addItem(QString::fromStdString(line));
    window_.ShowTab(window_.StatusTab());
    window_.EndOp("README: File Loaded Successfully");
}

void THelpCommands::Homepage1Click() { Open(QUrl(HomePageUrl)); }

void THelpCommands::Checkforupdate1Click() { Open(QUrl(DownloadPageUrl)); }

void THelpCommands::About1Click() {
    window_.Prompter().OpenDialog(new TAboutForm1(window_.FI.FileVersion, *this, &window_));
}

}  // namespace telvari
