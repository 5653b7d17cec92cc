#include "core/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Exceptions.h"

namespace telvari {

std::string ReadFileContents(const std::string& path) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        throw EISPException("Cannot open file \"" + path + "\". " + std::strerror(errno), "", "");
    }
    // A buffer of the file's size up front: growing it piece by piece costs more
    // than parsing the file. A file of no known size (a pipe) is read to its end.
    std::string contents;
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        contents.resize(static_cast<std::size_t>(info.st_size));
    const std::size_t filled = std::fread(contents.data(), 1, contents.size(), file);
    contents.resize(filled);
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, count);
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0) {
        throw EISPException("Cannot open file \"" + path + "\". " + std::strerror(error), "", "");
    }
    return contents;
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
    const auto fail = [&](int error) {
        throw EISPException("Cannot open file \"" + path + "\". " + std::strerror(error), "", "");
    };
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) fail(errno);
    struct stat info {};
    if (::fstat(file, &info) != 0) {
        const int error = errno;
        ::close(file);
        fail(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(file);
        return std::nullopt;
    }
    std::string contents(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < contents.size()) {
        const ssize_t count = ::read(file, contents.data() + filled, contents.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            ::close(file);
            fail(error);
        }
        // A file cut short while it is read ends where it ends now.
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    ::close(file);
    contents.resize(filled);
    return contents;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    // Reserving once keeps large files from moving every line on each growth.
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) + 1);
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> ReadTextLines(const std::string& path) { return SplitLines(ReadFileContents(path)); }

}  // namespace telvari
