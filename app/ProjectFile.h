#pragma once

#include <cstdint>
#include <string>

#include "core/Exceptions.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/UpdiFuseValues.h"

namespace telvari {

// A project file that cannot be used at all: missing, unreadable, or not a
// project. Raised before anything of the open set-up is touched.
class EProjectFileUnusable : public Exception {
public:
    using Exception::Exception;
};

// A project is remembered by its file name among the global settings, whose file
// cannot hold a line break: a name with one raises EProjectFileUnusable.
void CheckProjectFileName(const std::string& path);

// Reads the file, once, and checks that it is a project: an INI file of no more
// than TIniFile::SizeLimit bytes with a CONFIG section whose fuse, number and
// switch values have the forms the project save writes. Raises
// EProjectFileUnusable naming the file and what is wrong, also for a name that
// CheckProjectFileName refuses.
TIniFile ReadProjectFile(const std::string& path);

// The file that a project at projectFile names by `name` (a CONFIG file key): a
// relative name lies beside the project file, wherever the program was started,
// so that a project moved together with its files still finds them.
std::string ProjectFilePath(const std::string& projectFile, const std::string& name);

// What a project saved to projectFile holds for the file at `path`, where its key
// held `held` before: `held` as it is when it names that file from there, so that
// a save keeps the name as the project had it; otherwise path.
std::string ProjectFileEntry(const std::string& projectFile, const std::string& held, const std::string& path);

// The PROJECT/Version the project itself holds; 0 when it has none.
int ProjectFileVersion(const TIniFile& project);

// The project's values as the load hands them on. A key the file lacks, or leaves
// empty, gives the default: for the fuse bytes the device's factory values, since
// anything else would program bytes the operator never chose.
std::string ProjectFuseBits(const TISPSettings& settings, const std::string& key, const std::string& defaultBits);
TUpdiFuseValues ProjectUpdiFuses(const TISPSettings& settings, const TUpdiFuseValues& defaults);

// Takes from the global settings the sections only project files hold (CONFIG,
// Calibration). Earlier versions left copies there that shadowed the keys of every
// project opened later and kept its saves from writing them.
void DropProjectSectionsFromGlobals(TISPSettings& settings);

// Puts the last serial number given to a board into the project file, and
// nothing else of the open project: numbers given are never given again, also
// when the project's other changes are dropped. A higher count the file holds
// already stays. Raises EProjectFileUnusable when the file is no project, and
// EISPException when it cannot be written; the file is then as it was.
void KeepProjectSerialCount(const std::string& path, std::uint32_t lastGiven);

// Rewrites the store's auto-program options from the older 12-key order to the
// 15-key order that a project of version 2 holds. The options added with the
// newer order start unchecked.
void ConvertAutoProgramLayout(TISPSettings& settings);

}  // namespace telvari
