#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exceptions.h"

namespace telvari {

// The whole of a regular file as bytes. Raises EISPException "Cannot open file ..."
// naming the path when it cannot be opened or read, or names no regular file, and
// EFileTooLarge, unread, when it is larger than `sizeLimit` bytes.
std::string ReadFileContents(const std::string& path,
                             std::uint64_t sizeLimit = std::numeric_limits<std::uint64_t>::max());

// The whole of a regular file, read by its size; nothing when the path names
// anything else (a device, a FIFO, a folder), whose reading might never end. Such
// a file is opened without waiting for a writer and never read. Raises as
// ReadFileContents does when the file cannot be opened or read.
std::optional<std::string> ReadRegularFile(const std::string& path);

// A file larger than its reader takes; raised before any of it is read.
class EFileTooLarge : public EISPException {
public:
    using EISPException::EISPException;
};

// As ReadRegularFile, for files of a kind that is never near `sizeLimit` bytes:
// a larger one raises EFileTooLarge naming the path and its size, unread.
std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t sizeLimit);

// As FindLineBreak, many characters at a time: for the rest of a line that has
// run long already, or binary data, whose control characters are many.
const char* FindLineBreakFar(const char* p, const char* end);

// The first CR or LF from p on, or end. Eight characters are looked at a time:
// object-file lines are short, and memchr's set-up costs more than the search.
inline const char* FindLineBreak(const char* p, const char* end) {
    static_assert(std::endian::native == std::endian::little, "the first character is the word's lowest byte");
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t Highs = 0x8080808080808080;
    while (end - p >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        // The lowest bit set marks the first character below 0x0E (CR, LF or
        // another control character, which the characters of a record never
        // are); bits above it may be false.
        const std::uint64_t low = (word - Ones * 0x0E) & ~word & Highs;
        if (low == 0) {
            p += 8;
            continue;
        }
        p += std::countr_zero(low) / 8;
        if (*p == '\n' || *p == '\r') return p;
        // Another control character: binary data, whose many would stop the
        // search at every one of them.
        return FindLineBreakFar(p + 1, end);
    }
    while (p != end && *p != '\n' && *p != '\r') ++p;
    return p;
}

// Lines of object files lose the blanks and tabs at their ends and a UTF-8
// byte-order mark before the first.
inline std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

inline std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

// The lines of a regular file as object-file records see them (split and
// trimmed as record::RecordLines does), read front to back through one buffer
// of at most 64 KB: a file of any size costs the buffer alone. A line longer
// than the buffer is given as its first part, which no record is as long as,
// and the rest of it is passed over on the way to the next line without being
// kept. A line given by Next stays valid until the next call.
class TFileLines {
public:
    // Nothing when the path names no regular file; raises as ReadRegularFile
    // does, with `sizeLimit` as it takes one.
    static std::optional<TFileLines> Open(const std::string& path,
                                          std::uint64_t sizeLimit = std::numeric_limits<std::uint64_t>::max());

    TFileLines(TFileLines&& other) noexcept;
    TFileLines& operator=(TFileLines&&) = delete;
    ~TFileLines();

    bool Empty() const { return size_ == 0; }
    std::uint64_t Size() const { return size_; }
    // Starts again at the first line.
    void Rewind();
    // The next line, or false after the last. Raises as ReadRegularFile does
    // when the file cannot be read.
    bool Next(std::string_view& line) {
        const char* const start = buffer_.get() + begin_;
        const char* const end = buffer_.get() + end_;
        const char* const stop = FindLineBreak(start, end);
        // A line not yet read to its end, a CR that may be the first half of a
        // CRLF and the first line, which may carry a byte-order mark, take the
        // long way.
        if (stop == end || first_ || skipping_ || (stop + 1 == end && *stop == '\r')) return NextFromFile(line);
        line = TrimLineEnd(std::string_view(start, static_cast<std::size_t>(stop - start)));
        begin_ = static_cast<std::size_t>(stop - buffer_.get()) + ((*stop == '\r' && stop[1] == '\n') ? 2 : 1);
        return true;
    }

    // The text from the start of the next line on, as far as the buffer holds
    // it; more of the file is read first when fewer than `wanted` characters
    // are held. Empty where only Next may take the next line: the first, which
    // may carry a byte-order mark, and the rest of a line given in part.
    std::string_view Ahead(std::size_t wanted) {
        if (first_ || skipping_) return {};
        if (end_ - begin_ < wanted && offset_ != size_) Fill(ReadPiece);
        return std::string_view(buffer_.get() + begin_, end_ - begin_);
    }

    // Moves past the first `count` characters of Ahead(), which the caller
    // split into lines as Next does, ending after a line break.
    void Pass(std::size_t count) { begin_ += count; }

private:
    // What one read adds to the buffer. A page of memory costs far more the
    // first time it is touched than a read does, so the buffer is filled only
    // as far as the lines in use need: a process that loads one file touches
    // half of it.
    static constexpr std::size_t ReadPiece = 32 * 1024;

    TFileLines(std::string path, int file, std::uint64_t size);
    // Keeps the bytes not yet taken and reads up to `most` more after them;
    // false at the file's end.
    bool Fill(std::size_t most);
    bool NextFromFile(std::string_view& line);
    // Moves past the rest of a line given only in part and its line break;
    // false when the file ends first.
    bool SkipRestOfLine();

    std::string path_;
    int file_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    // Where in the file the buffer's first byte stands.
    std::uint64_t start_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool first_ = true;
    // The last line was given only in part.
    bool skipping_ = false;
};

// Hands each line of text to `take`, split at CR, LF or CRLF. A final line break
// adds no empty line and every other byte, NUL included, is part of its line.
// The lines are views into text, so a large text costs no copy of itself.
template <typename TTake>
void ForEachLine(std::string_view text, TTake&& take) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const char* const stop = FindLineBreak(p, end);
        take(std::string_view(p, static_cast<std::size_t>(stop - p)));
        if (stop == end) return;
        p = stop + ((*stop == '\r' && stop + 1 != end && stop[1] == '\n') ? 2 : 1);
    }
}

// The lines of text as ForEachLine gives them.
std::vector<std::string> SplitLines(std::string_view text);

// The lines of a text file, split as SplitLines does; raises as ReadFileContents
// does. They cost some four times the file's size, so each kind of file that is
// read so names the size it never comes near.
std::vector<std::string> ReadTextLines(const std::string& path, std::uint64_t sizeLimit);

}  // namespace telvari
