#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "ui/commands/HelpCommands.h"
#include "ui/commands/WebPages.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/window/WindowFixture.h"

namespace telvari::test {
namespace {

class TRecordingOpener : public TDocumentOpener {
public:
    bool Open(const QUrl& url) override {
        Opened.push_back(url);
        return Found;
    }
    std::vector<QUrl> Opened;
    // Whether a viewer or browser is there to take the document.
    bool Found = true;
};

class HelpCommandsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Start();
        help().SetOpener(&opener);
        help().ProgramFolder = QString::fromStdString(dir.Path().string());
    }
    THelpCommands& help() { return *window->HelpCommands; }
    void WriteReadme(const std::string& text) { std::ofstream(dir.File("readme.txt"), std::ios::binary) << text; }
    bool Enabled(const char* name) {
        window->UpdateActions();
        return window->Action(name)->isEnabled();
    }

    TRecordingOpener opener;
};

TEST_F(HelpCommandsTest, DocumentsAndPagesOpenThroughTheOpener) {
    const struct {
        const char* action;
        QUrl url;
    } cases[] = {
        {"HelpTopics", QUrl::fromLocalFile(QString::fromStdString(dir.File("ISP.CHM")))},
        {"HardwareManual", QUrl::fromLocalFile(QString::fromStdString(dir.File("hardwaremanual.pdf")))},
        {"Homepage1", QUrl(HomePageUrl)},
        {"Checkforupdate1", QUrl(DownloadPageUrl)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        opener.Opened.clear();
        ASSERT_TRUE(Enabled(c.action));
        Trigger(c.action);
        EXPECT_EQ(opener.Opened, std::vector<QUrl>{c.url});
    }
    EXPECT_EQ(window->Action("HelpTopics")->shortcut(), QKeySequence(Qt::Key_F1));
}

// Without a viewer or browser each command says so in a box, the About box's
// link among them.
TEST_F(HelpCommandsTest, NoProgramToOpenADocumentIsToldInABox) {
    opener.Found = false;
    const struct {
        const char* Action;
        std::string Place;
    } cases[] = {
        {"HelpTopics", dir.File("ISP.CHM")},
        {"HardwareManual", dir.File("hardwaremanual.pdf")},
        {"Homepage1", HomePageUrl},
        {"Checkforupdate1", DownloadPageUrl},
        {"About", DownloadPageUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        prompter.Shown.clear();
        if (c.Action == std::string("About")) {
            prompter.ExpectDialog([](QDialog& dialog) {
                dynamic_cast<TAboutForm1&>(dialog).Label4Click();
                return QDialog::Accepted;
            });
        }
        prompter.Expect(TScriptedPrompter::TKind::Message);
        Trigger(c.Action);
        ASSERT_FALSE(prompter.Shown.empty());
        EXPECT_EQ(prompter.Shown.back().Text.toStdString(), "No program was found to open " + c.Place);
    }
}

TEST_F(HelpCommandsTest, HelpMenuOrder) {
    QMenu* help = nullptr;
    for (QAction* item : window->menuBar()->actions())
        if (item->text() == "&Help") help = item->menu();
    ASSERT_NE(help, nullptr);
    QStringList entries;
    for (QAction* item : help->actions()) entries << (item->isSeparator() ? "-" : item->text());
    EXPECT_EQ(entries, (QStringList{"Help Topics", "Hardware Manual", "&Readme", "-", "Firmware Update", "Online", "-",
                                    "&About"}));
    QMenu* online = help->findChild<QMenu*>("Online1");
    ASSERT_NE(online, nullptr);
    ASSERT_EQ(online->actions().size(), 2);
    EXPECT_EQ(online->actions()[0], window->Action("Homepage1"));
    EXPECT_EQ(online->actions()[1]->text(), "Check for update");
}

TEST_F(HelpCommandsTest, ReadmeReplacesTheStatusListWithItsLines) {
    EXPECT_FALSE(Enabled("ViewReadMe"));
    WriteReadme("TELVARI\r\n\r\nSecond line\nlast");
    ASSERT_TRUE(Enabled("ViewReadMe"));
    window->Tabs()->setCurrentWidget(window->Tab(TMemory::Flash));
    Trigger("ViewReadMe");
    EXPECT_EQ(StatusLines(), (QStringList{"TELVARI", "", "Second line", "last", "README: File Loaded Successfully - 00:00"}));
    EXPECT_EQ(window->Tabs()->currentWidget(), window->StatusTab());
    EXPECT_EQ(window->LampName(), "greenled1.jpg");
    EXPECT_FALSE(window->Busy());
}

TEST_F(HelpCommandsTest, UnreadableReadmeEndsTheOperationRed) {
    std::filesystem::create_directory(dir.Path() / "readme.txt");
    ASSERT_TRUE(Enabled("ViewReadMe"));
    Trigger("ViewReadMe");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(LastLine().startsWith("Cannot open file")) << LastLine().toStdString();

    // Larger than any readme: refused unread.
    std::filesystem::remove(dir.Path() / "readme.txt");
    WriteReadme("TELVARI\r\n");
    std::filesystem::resize_file(dir.Path() / "readme.txt", 1024 * 1024 + 1);
    Trigger("ViewReadMe");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_FALSE(window->Busy());
    EXPECT_EQ(LastLine().toStdString(), "Cannot open file \"" + (dir.Path() / "readme.txt").string() +
                                            "\". It is too large (1048577 bytes; at most 1048576)");
}

TEST_F(HelpCommandsTest, AboutShowsTheVersionAndLinksToTheDownloadPage) {
    prompter.ExpectDialog([this](QDialog& dialog) {
        auto& about = dynamic_cast<TAboutForm1&>(dialog);
        EXPECT_EQ(about.windowTitle(), "About");
        EXPECT_EQ(about.Label1->text(), "TELVARI");
        EXPECT_EQ(about.Label2->text(), QString::fromStdString("Version Number: " + window->FI.FileVersion));
        EXPECT_EQ(about.Label4->text(), "Check New Version");
        EXPECT_EQ(about.Label4->cursor().shape(), Qt::UpArrowCursor);
        EXPECT_EQ(about.Label5->text(), "of TELVARI on Vorla web site");
        about.Label4Click();
        return QDialog::Accepted;
    });
    Trigger("About");
    EXPECT_EQ(opener.Opened, std::vector<QUrl>{QUrl(DownloadPageUrl)});
}

}  // namespace
}  // namespace telvari::test
