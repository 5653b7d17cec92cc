#pragma once

#include <filesystem>

namespace telvari {

// The folders a user's files go to, below the home folder unless the XDG base
// directory variables name others. None of them depends on the folder the
// program was started from.

// $HOME; when it is unset or empty (a service, a kiosk session) the home folder
// the password database gives this user; "/" when it gives none.
std::filesystem::path HomeFolder();
// $XDG_CONFIG_HOME, or <home>/.config.
std::filesystem::path ConfigHome();
// $XDG_DATA_HOME, or <home>/.local/share.
std::filesystem::path DataHome();

}  // namespace telvari
