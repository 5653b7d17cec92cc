#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "UserEnvironment.h"
#include "core/ProgStatus.h"
#include "core/Settings.h"
#include "core/UserFolders.h"

namespace telvari::test {
namespace {

// The per-user settings file and the data folder, where the temporary files of
// the ELF loads go, follow the XDG base directory rules. Without HOME (a service,
// a kiosk session) they lie in the user's home from the password database, not
// below the folder the program was started in.
TEST(UserFolders, FollowTheBaseDirectoryRulesAndThePasswordDatabase) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const std::string account = user->pw_dir;
    const struct {
        const char* Home;
        const char* Xdg;  // XDG_CONFIG_HOME and XDG_DATA_HOME
        std::string Config;
        std::string Data;
    } cases[] = {
        {"/home/ann", "/srv/ann", "/srv/ann", "/srv/ann"},
        {"/home/ann", "relative/ignored", "/home/ann/.config", "/home/ann/.local/share"},
        {"/home/ann", nullptr, "/home/ann/.config", "/home/ann/.local/share"},
        {nullptr, nullptr, account + "/.config", account + "/.local/share"},
        {"", nullptr, account + "/.config", account + "/.local/share"},
        {nullptr, "relative/ignored", account + "/.config", account + "/.local/share"},
        {nullptr, "/srv/ann", "/srv/ann", "/srv/ann"},
    };
    const SavedEnvironment saved({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Home ? c.Home : "(unset)") + " " + (c.Xdg ? c.Xdg : "(unset)"));
        SetOrUnset("HOME", c.Home);
        SetOrUnset("XDG_CONFIG_HOME", c.Xdg);
        SetOrUnset("XDG_DATA_HOME", c.Xdg);
        EXPECT_EQ(TISPSettings().RegistryFile(std::string(RegistryBaseKey) + "\\GLOBAL"),
                  std::filesystem::path(c.Config) / "Vorla/TELVARI/GLOBAL.ini");
        EXPECT_EQ(DataHome(), c.Data);
    }
}

}  // namespace
}  // namespace telvari::test
