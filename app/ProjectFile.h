#pragma once

#include <string>

#include "core/Exceptions.h"
#include "core/Settings.h"

namespace telvari {

// A project file that cannot be used at all: missing, unreadable, or not a
// project. Raised before anything of the open set-up is touched.
class EProjectFileUnusable : public Exception {
public:
    using Exception::Exception;
};

// Reads the file and checks that it is a project: an INI file with a CONFIG
// section whose fuse, number and switch values have the forms the project save
// writes. Raises EProjectFileUnusable naming the file and what is wrong.
void CheckProjectFile(const std::string& path);

// The PROJECT/Version the file itself holds; 0 when it has none. Call only
// after CheckProjectFile.
int ProjectFileVersion(const std::string& path);

// Rewrites the store's auto-program options from the older 12-key order to the
// 15-key order that a project of version 2 holds. The options added with the
// newer order start unchecked.
void ConvertAutoProgramLayout(TISPSettings& settings);

}  // namespace telvari
