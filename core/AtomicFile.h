#pragma once

#include <string>
#include <string_view>

namespace telvari {

// Replaces the file at `path` with `contents` in one rename: the data goes to a
// temporary file in the same folder first, so a reader sees either the old file
// or the new one, and a failed write leaves the old file whole. An existing file
// keeps its permissions. Raises EISPException naming the path on failure.
void WriteFileAtomically(const std::string& path, std::string_view contents);

}  // namespace telvari
