#include "core/FileLoader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "core/AtomicFile.h"
#include "core/RecordText.h"
#include "core/TextFile.h"
#include "core/TextHelpers.h"

namespace telvari {

namespace {

// Object files are read by their size: a device such as /dev/zero or a FIFO
// would be read forever or wait for a writer.
[[noreturn]] void NotARegularFile(const std::string& fileName) {
    throw EFileLoader("Cannot load \"" + fileName + "\": it is not a regular file");
}

std::string ReadObjectFile(const std::string& fileName) {
    std::optional<std::string> text = ReadRegularFile(fileName);
    if (!text) NotARegularFile(fileName);
    return std::move(*text);
}

}  // namespace

TFileLines TFileLoader::OpenFile(const std::string& fileName, std::uint64_t sizeLimit) {
    std::optional<TFileLines> file = TFileLines::Open(fileName, sizeLimit);
    if (!file) NotARegularFile(fileName);
    return std::move(*file);
}

int TFileLoader::GetFileType(const std::string& fileName) {
    TFileLines file = OpenFile(fileName, std::numeric_limits<std::uint64_t>::max());
    return GetFileType(file);
}

int TFileLoader::GetFileType(TFileLines& file) {
    record::TLineCursor lines(file);
    return DetectType(lines);
}

int TFileLoader::GetFileType(const TLines& lines) { return GetFileType(record::RecordLinesOf(lines)); }

std::string TFileLoader::FileTypeName(int code) {
    static const std::array<const char*, 15> Names{
        "File empty or binary",
        "File not found",
        "Auto Detect (Intel, Motorola, Tektronix, Atmel) |*.*",
        "Intel Intellex 8/MDS |*.hex",
        "Intel MCS-86 |*.hex",
        "Intel Hex-32 |*.hex",
        "Motorola EXORciser |*.s",
        "Motorola EXORmacs |*.s",
        "Motorola 32-bit |*.s",
        "Extended Tektronix",
        "Tektronix",
        "Atmel Generic 16-Bit |*.gen",
        "Atmel Generic 8-Bit |*.gen",
        "Atmel BST |*.bst",
        "Binary File |*.bin",
    };
    if (code < ftEmpty || code > ftBinary) throw EUnknownFileType("Unknown File ID");
    return Names[static_cast<std::size_t>(code - ftEmpty)];
}

int TFileLoader::LoadFromFile(const std::string& fileName, THexList& image) {
    TFileLines file = OpenFile(fileName, std::numeric_limits<std::uint64_t>::max());
    record::TLineCursor lines(file);
    // A cleared image, as a device leaves it when chosen, is put back by
    // clearing it again; so a file in a text format is checked and read into
    // it in one pass. An image holding data changes only once the file is
    // checked whole: the check compares the file with it on the way, and
    // where it holds the file already, as when an unchanged file is loaded
    // again, that pass is the only one. A damaged file is refused before the
    // image changes.
    const bool cleared = image.IsCleared();
    if (const std::optional<TCheckedRead> read = ReadChecked(image, lines, !cleared)) {
        image.FileName = fileName;
        if (cleared) return read->result;
        if (read->held) {
            image.ClearStatus();
            return read->result;
        }
        return ReadLines(image, lines, read->type);
    }
    const int type = DetectType(lines);
    image.FileName = fileName;
    return ReadLines(image, lines, type);
}

int TFileLoader::LoadFromStrings(THexList& image, const TLines& lines) {
    const auto views = record::RecordLinesOf(lines);
    record::TLineCursor cursor(views);
    const int type = DetectType(cursor);
    return ReadLines(image, cursor, type);
}

int TFileLoader::LoadBinary(const std::string& fileName, THexList& image) {
    // The length decides first, so that a file far larger than any memory is
    // never read in.
    std::error_code ec;
    const std::uintmax_t length = std::filesystem::file_size(fileName, ec);
    if (!ec && length > image.GetSize()) return -1;
    return LoadBinaryData(ReadObjectFile(fileName), fileName, image);
}

int TFileLoader::LoadBinaryData(std::string_view data, const std::string& fileName, THexList& image) {
    if (data.size() > image.GetSize()) return -1;
    image.FileName = fileName;
    image.Clear();
    const auto out = image.GetValuePointer(0);
    if (record::AllHexDigits(data)) {
        for (std::size_t j = 0; j < data.size() / 2; ++j) out[j] = record::ByteAt(data, 2 * j);
    } else {
        std::copy(data.begin(), data.end(), out.begin());
    }
    return 0;
}

int TFileLoader::SaveBinary(const std::string& fileName, THexList& image) {
    image.FileName = fileName;
    const auto values = image.Values();
    try {
        WriteFileAtomically(fileName, std::string_view(reinterpret_cast<const char*>(values.data()), values.size()));
    } catch (const EISPException&) {
        // The result code is how a save reports failure; the caller shows it.
        return 1;
    }
    return 0;
}

}  // namespace telvari
