#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/TempDir.h"
#include "ui/commands/ElfCommands.h"
#include "ui/window/ApplicationIdentity.h"
#include "ui/window/QtTestApp.h"

namespace telvari::test {
namespace {

// The temporary files of the ELF loads lie under the maker's folder, as the
// settings do.
TEST(ApplicationIdentity, TemporaryFilesLieUnderTheMakersFolder) {
    QtTestApp();
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    TempDir dir;
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.Path().string()));

    SetApplicationIdentity();
    const std::string folder = TElfCommands::AppDataFolder();

    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    if (dataHome.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", dataHome);
    }
    EXPECT_EQ(folder, (dir.Path() / "Vorla" / "TELVARI").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
}  // namespace telvari::test
