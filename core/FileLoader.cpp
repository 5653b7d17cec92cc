#include "core/FileLoader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "core/AtomicFile.h"
#include "core/RecordText.h"
#include "core/TextFile.h"
#include "core/TextHelpers.h"

namespace telvari {

namespace {

// Object files are read by their size: a device such as /dev/zero or a FIFO
// would be read forever or wait for a writer.
std::string ReadObjectFile(const std::string& fileName) {
    std::optional<std::string> text = ReadRegularFile(fileName);
    if (!text) throw EFileLoader("Cannot load \"" + fileName + "\": it is not a regular file");
    return std::move(*text);
}

}  // namespace

int TFileLoader::GetFileType(const std::string& fileName) {
    const std::string text = ReadObjectFile(fileName);
    return GetFileType(record::RecordLines(text));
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
    const std::string text = ReadObjectFile(fileName);
    const auto lines = record::RecordLines(text);
    // A damaged file is refused before the image changes.
    const int type = GetFileType(lines);
    image.FileName = fileName;
    return ReadLines(image, lines, type);
}

int TFileLoader::LoadFromStrings(THexList& image, const TLines& lines) {
    const auto views = record::RecordLinesOf(lines);
    return ReadLines(image, views, GetFileType(views));
}

int TFileLoader::ReadLines(THexList& image, TLineSpan lines, int type) {
    image.Clear();
    switch (type) {
    case ftIntelHex8:
    case ftIntelHex16:
    case ftIntelHex32:
        return ReadIntelHex(image, lines);
    case ftMotorolaS1:
    case ftMotorolaS2:
    case ftMotorolaS3:
        return ReadMotorola(image, lines);
    case ftExtTektronix:
        return ReadExtTektronix(image, lines);
    case ftTektronix:
        return ReadTektronix(image, lines);
    case ftAtmelGeneric16:
        return ReadAtmelGeneric(image, lines, true);
    case ftAtmelGeneric8:
        return ReadAtmelGeneric(image, lines, false);
    case ftAtmelBST:
        return ReadAtmelBST(image, lines);
    default:
        // No lines, or no text format takes them: nothing was loaded.
        return -1;
    }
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

int TFileLoader::SaveToFile(const std::string& fileName, THexList& image, int saveFormat) {
    if (saveFormat == sfBinary) return SaveBinary(fileName, image);
    std::optional<std::string> text;
    switch (saveFormat) {
    case sfIntelHex:
    case sfIntelHexFull:
        text = WriteIntelHex(image);
        break;
    case sfMotorola:
        text = WriteMotorola(image);
        break;
    case sfExtTektronix:
        text = WriteExtTektronix(image);
        break;
    case sfTektronix:
        text = WriteTektronix(image);
        break;
    case sfAtmelGeneric16:
        text = WriteAtmelGeneric(image, true);
        break;
    case sfAtmelGeneric8:
        text = WriteAtmelGeneric(image, false);
        break;
    default:
        return 1;
    }
    if (!text) return 1;
    try {
        WriteFileAtomically(fileName, *text);
    } catch (const EISPException&) {
        // The result code is how a save reports failure; the caller shows it.
        return 1;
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
