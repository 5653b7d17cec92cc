#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace telvari {

// Where the new contents wait before they replace the file.
enum class TTemporaryFile {
    // A file without a name where the file system has them, so that a save
    // killed half-way leaves nothing behind; elsewhere a named one.
    Unnamed,
    // Always a hidden named file beside the target.
    Named,
};

// Replaces the file at `path` with `contents` in one rename: the data goes to a
// temporary file beside the target first and is flushed to disk before the
// rename, so a reader sees either the old file or the new one, and a failed
// write or a power loss leaves the old file whole. A symbolic link is followed
// and the file it names replaced. A target that is there but is no regular file
// (a device, a FIFO, a folder) is refused before anything is written, as is a
// file this user may not write. An existing file keeps its mode, and its owner
// and group as far as this user may set them; the temporary never has a wider
// mode.
// Temporary files that an earlier, killed save left in the folder are removed.
// Raises EISPException naming the path on failure.
void WriteFileAtomically(const std::string& path, std::string_view contents,
                         TTemporaryFile temporary = TTemporaryFile::Unnamed);

// Takes the next piece of a file's contents.
using TContentSink = std::function<void(std::string_view)>;

// Replaces the file as WriteFileAtomically does with the contents that `fill`
// hands to the sink it is given, piece by piece, so that they never need to be
// held whole. When fill gives false the file is left as it was and the result
// is false. Raises as WriteFileAtomically does; what fill raises passes on.
bool FillFileAtomically(const std::string& path, const std::function<bool(const TContentSink&)>& fill,
                        TTemporaryFile temporary = TTemporaryFile::Unnamed);

// The name prefix of the named temporary files.
inline constexpr std::string_view TemporaryFilePrefix = ".telvari-";

}  // namespace telvari
