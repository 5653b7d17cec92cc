#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exceptions.h"
#include "core/HexList.h"

namespace telvari {

class TFileLines;

namespace record {
class TLineCursor;
}

class EFileLoader : public Exception {
public:
    using Exception::Exception;
};

class EUnknownFileType : public EFileLoader {
public:
    using EFileLoader::EFileLoader;
};

// File-type codes as detection reports them.
enum TFileType : int {
    ftEmpty = -2,
    ftNotFound = -1,
    ftUnknown = 0,
    ftIntelHex8 = 1,
    ftIntelHex16 = 2,
    ftIntelHex32 = 3,
    ftMotorolaS1 = 4,
    ftMotorolaS2 = 5,
    ftMotorolaS3 = 6,
    ftExtTektronix = 7,
    ftTektronix = 8,
    ftAtmelGeneric16 = 9,
    ftAtmelGeneric8 = 10,
    ftAtmelBST = 11,
    ftBinary = 12,
};

// Save-format codes: the 1-based entries of the save dialog's file-type list.
enum TSaveFormat : int {
    sfIntelHex = 1,
    sfIntelHexFull = 2,
    sfMotorola = 3,
    sfExtTektronix = 4,
    sfTektronix = 5,
    sfAtmelGeneric16 = 6,
    sfAtmelGeneric8 = 7,
    sfBinary = 8,
};

using TLines = std::vector<std::string>;
// Lines as the detectors and readers take them: views into the file's text.
using TLineSpan = std::span<const std::string_view>;

// Object files: format detection, readers and writers. Loads give 0 or -1,
// saves 0 or 1. No state of its own.
class TFileLoader {
public:
    // Raises EISPException "Cannot open file ..." when the file cannot be read,
    // and EFileLoader when it is no regular file (a device, a FIFO, a folder).
    // A file that no detector takes whole but that holds, on any line and
    // whatever the other lines hold, a whole record of a format with checksums,
    // its checksum right, is that format damaged: raises EFileLoader naming the
    // first line that breaks the format. Any other file that no detector takes
    // is 0, a binary image. A byte-order mark before the first line and blanks
    // at line ends are not part of the lines.
    static int GetFileType(const std::string& fileName);
    static int GetFileType(const TLines& lines);
    static int GetFileType(TLineSpan lines);
    // The lines of an object file as the loads read them, for a caller that
    // reads them itself after GetFileType(file): raises as GetFileType does,
    // and EFileTooLarge for a file larger than `sizeLimit` bytes, unread.
    static TFileLines OpenFile(const std::string& fileName, std::uint64_t sizeLimit);
    static int GetFileType(TFileLines& file);
    static std::string FileTypeName(int code);

    // Sets the image's file name, clears it and loads the text file; raises as
    // GetFileType does, before the image is touched.
    static int LoadFromFile(const std::string& fileName, THexList& image);
    static int LoadFromStrings(THexList& image, const TLines& lines);
    // A file longer than the image gives -1 and leaves the image as it was; a file
    // of hexadecimal digit characters only loads as digit pairs. Raises as
    // GetFileType does when the file cannot be read.
    static int LoadBinary(const std::string& fileName, THexList& image);
    static int LoadBinaryData(std::string_view data, const std::string& fileName, THexList& image);

    // The file is replaced in one rename, so a failed save leaves the old one whole.
    static int SaveToFile(const std::string& fileName, THexList& image, int saveFormat);
    static int SaveBinary(const std::string& fileName, THexList& image);

    // Detectors: the code of the lines' format, or 0 when they are not in it.
    static int CheckIntelHex(TLineSpan lines);
    static int CheckMotorola(TLineSpan lines);
    static int CheckExtTektronix(TLineSpan lines);
    static int CheckTektronix(TLineSpan lines);
    static int CheckAtmelGeneric(TLineSpan lines);
    static int CheckAtmelBST(TLineSpan lines);

    // Readers: 0 when the lines were read to their end record or their last
    // line, -1 when a record stores outside the image (what was stored before
    // stays). They are meant for lines their format's check took; they check
    // as they read and stop where detection does, and give -1 with the image
    // cleared again for a line that is no valid record or line of the format.
    // The Atmel generic reader takes lines of the given kind only.
    static int ReadIntelHex(THexList& image, TLineSpan lines);
    static int ReadMotorola(THexList& image, TLineSpan lines);
    static int ReadExtTektronix(THexList& image, TLineSpan lines);
    static int ReadTektronix(THexList& image, TLineSpan lines);
    static int ReadAtmelGeneric(THexList& image, TLineSpan lines, bool wide);
    static int ReadAtmelBST(THexList& image, TLineSpan lines);

    // Writers: the file's text, or nothing when the format's address field
    // cannot hold the image's data.
    static std::optional<std::string> WriteIntelHex(const THexList& image);
    static std::optional<std::string> WriteMotorola(const THexList& image);
    static std::optional<std::string> WriteExtTektronix(const THexList& image);
    static std::optional<std::string> WriteTektronix(const THexList& image);
    static std::optional<std::string> WriteAtmelGeneric(const THexList& image, bool wide);

private:
    static int DetectType(record::TLineCursor& lines);
    // Clears the image and runs the reader of the detected type.
    static int ReadLines(THexList& image, record::TLineCursor& lines, int type);

    // What reading lines as the format detection takes them as gave: the
    // reader's type code and result, and whether the image holds what the
    // reading leaves in it.
    struct TCheckedRead {
        int type;
        int result;
        bool held;
    };
    // Reads lines as the format that detection takes them as, checking them as
    // detection does, in one pass; nothing when detection takes them as no
    // format. A cleared image is read into, and cleared again when nothing is
    // read; an image holding data is left as it is and compared.
    static std::optional<TCheckedRead> ReadChecked(THexList& image, record::TLineCursor& lines, bool compare);
    // The reader of a detected type, checking as it reads: nothing when the
    // type's detector would not take the lines, and the image is then cleared
    // again. The Atmel generic reader takes lines of the first line's kind.
    static std::optional<int> ReadFormat(THexList& image, record::TLineCursor& lines, int type);
    // As ReadFormat, the image left as it is: `held` tells whether it holds
    // exactly what ReadFormat would leave in it cleared first.
    static std::optional<int> CompareFormat(const THexList& image, record::TLineCursor& lines, int type, bool& held);
};

}  // namespace telvari
