#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvari {

// The whole file as bytes. Raises EISPException "Cannot open file ..." naming the
// path when it cannot be opened or read.
std::string ReadFileContents(const std::string& path);

// The whole of a regular file, read by its size; nothing when the path names
// anything else (a device, a FIFO, a folder), whose reading might never end. Such
// a file is opened without waiting for a writer and never read. Raises as
// ReadFileContents does when the file cannot be opened or read.
std::optional<std::string> ReadRegularFile(const std::string& path);

// Splits text into lines at CR, LF or CRLF. A final line break adds no empty
// line and every other byte, NUL included, is part of its line.
std::vector<std::string> SplitLines(std::string_view text);

// The lines of a text file, split as SplitLines does.
std::vector<std::string> ReadTextLines(const std::string& path);

}  // namespace telvari
