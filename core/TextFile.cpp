#include "core/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "core/Exceptions.h"

namespace telvari {

namespace {

[[noreturn]] void CannotRead(const std::string& path, int error) {
    throw EISPException("Cannot open file \"" + path + "\". " + std::strerror(error), "", "");
}

// A descriptor of the regular file at path, or -1 when the path names anything
// else; it is opened without blocking so that a FIFO does not wait for a writer.
int OpenRegular(const std::string& path, std::uint64_t& size) {
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) CannotRead(path, errno);
    struct stat info {};
    if (::fstat(file, &info) != 0) {
        const int error = errno;
        ::close(file);
        CannotRead(path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(file);
        return -1;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

// Reads up to `count` bytes at `offset`; fewer only at the file's end.
std::size_t ReadAt(int file, const std::string& path, char* to, std::size_t count, std::uint64_t offset) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::pread(file, to + filled, count - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) CannotRead(path, errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

// A file far larger than its kind ever is would take time and memory to read
// for nothing.
void RefuseLarger(int file, const std::string& path, std::uint64_t size, std::uint64_t sizeLimit) {
    if (size <= sizeLimit) return;
    ::close(file);
    throw EFileTooLarge("Cannot open file \"" + path + "\". It is too large (" + std::to_string(size) +
                            " bytes; at most " + std::to_string(sizeLimit) + ")",
                        "", "");
}

}  // namespace

std::string ReadFileContents(const std::string& path, std::uint64_t sizeLimit) {
    std::optional<std::string> contents = ReadRegularFile(path, sizeLimit);
    // A device such as /dev/zero would be read until memory runs out.
    if (!contents) throw EISPException("Cannot open file \"" + path + "\". It is not a regular file", "", "");
    return std::move(*contents);
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
    return ReadRegularFile(path, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t sizeLimit) {
    std::uint64_t size = 0;
    const int file = OpenRegular(path, size);
    if (file < 0) return std::nullopt;
    RefuseLarger(file, path, size, sizeLimit);
    std::string contents(static_cast<std::size_t>(size), '\0');
    try {
        // A file cut short while it is read ends where it ends now.
        contents.resize(ReadAt(file, path, contents.data(), contents.size(), 0));
    } catch (...) {
        ::close(file);
        throw;
    }
    ::close(file);
    return contents;
}

// Out of line, so that the short search that object-file lines take stays small
// where it is inlined.
const char* FindLineBreakFar(const char* p, const char* end) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* const stop = lf ? static_cast<const char*>(lf) : end;
    const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
    return cr ? static_cast<const char*>(cr) : stop;
}

// Large enough that a file is read in few calls, small enough to stay in cache.
constexpr std::size_t LineBufferSize = 64 * 1024;

std::optional<TFileLines> TFileLines::Open(const std::string& path, std::uint64_t sizeLimit) {
    std::uint64_t size = 0;
    const int file = OpenRegular(path, size);
    if (file < 0) return std::nullopt;
    RefuseLarger(file, path, size, sizeLimit);
    return TFileLines(path, file, size);
}

TFileLines::TFileLines(std::string path, int file, std::uint64_t size)
    : path_(std::move(path)),
      file_(file),
      size_(size),
      // No line is longer than the file.
      capacity_(static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 1, LineBufferSize))) {
    buffer_.reset(new char[capacity_]);
}

TFileLines::TFileLines(TFileLines&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::exchange(other.file_, -1)),
      size_(other.size_),
      offset_(other.offset_),
      start_(other.start_),
      buffer_(std::move(other.buffer_)),
      capacity_(other.capacity_),
      begin_(other.begin_),
      end_(other.end_),
      first_(other.first_),
      skipping_(other.skipping_) {}

TFileLines::~TFileLines() {
    if (file_ >= 0) ::close(file_);
}

void TFileLines::Rewind() {
    first_ = true;
    skipping_ = false;
    begin_ = 0;
    // A file that the buffer holds from its start is not read again.
    if (start_ == 0) return;
    offset_ = start_ = 0;
    end_ = 0;
}

bool TFileLines::Fill(std::size_t most) {
    if (offset_ == size_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        start_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>({capacity_ - end_, most, size_ - offset_}));
    const std::size_t got = ReadAt(file_, path_, buffer_.get() + end_, wanted, offset_);
    // A file cut short while it is read ends where it ends now.
    if (got < wanted) size_ = offset_ + got;
    offset_ += got;
    end_ += got;
    return got > 0;
}

bool TFileLines::NextFromFile(std::string_view& line) {
    if (skipping_ && !SkipRestOfLine()) return false;
    for (;;) {
        const char* const start = buffer_.get() + begin_;
        const char* const end = buffer_.get() + end_;
        const bool whole = offset_ == size_;
        const char* const stop = FindLineBreak(start, end);
        if (stop != end && (stop + 1 != end || *stop == '\n' || whole)) {
            const std::size_t skip = (*stop == '\r' && stop + 1 != end && stop[1] == '\n') ? 2 : 1;
            line = std::string_view(start, static_cast<std::size_t>(stop - start));
            begin_ = static_cast<std::size_t>(stop - buffer_.get()) + skip;
            break;
        }
        if (stop == end && whole) {
            if (start == end) return false;
            line = std::string_view(start, static_cast<std::size_t>(end - start));
            begin_ = end_;
            break;
        }
        if (begin_ == 0 && end_ == capacity_) {
            // The whole buffer is the start of one line: a file without line
            // breaks, an image dump, is not held whole to be found no record.
            line = std::string_view(start, static_cast<std::size_t>(stop - start));
            begin_ = static_cast<std::size_t>(stop - buffer_.get());
            skipping_ = true;
            break;
        }
        Fill(ReadPiece);
    }
    line = TrimLineEnd(line);
    if (first_) line = WithoutByteOrderMark(line);
    first_ = false;
    return true;
}

bool TFileLines::SkipRestOfLine() {
    for (;;) {
        const char* const start = buffer_.get() + begin_;
        const char* const end = buffer_.get() + end_;
        const char* const stop = FindLineBreakFar(start, end);
        if (stop != end && (stop + 1 != end || *stop == '\n' || offset_ == size_)) {
            const std::size_t skip = (*stop == '\r' && stop + 1 != end && stop[1] == '\n') ? 2 : 1;
            begin_ = static_cast<std::size_t>(stop - buffer_.get()) + skip;
            skipping_ = false;
            return true;
        }
        // A CR at the buffer's end may be the first half of a CRLF. The line
        // filled the whole buffer already, so its rest is read a buffer at a time.
        begin_ = static_cast<std::size_t>(stop - buffer_.get());
        if (!Fill(capacity_)) {
            begin_ = end_;
            skipping_ = false;
            return false;
        }
    }
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    // Reserving once keeps large files from moving every line on each growth.
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) + 1);
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string> ReadTextLines(const std::string& path, std::uint64_t sizeLimit) {
    return SplitLines(ReadFileContents(path, sizeLimit));
}

}  // namespace telvari
