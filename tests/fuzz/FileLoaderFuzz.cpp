// Feeds arbitrary bytes to the object-file loaders. Every input must load, fail
// with a result code or be refused as a damaged file, never crash or touch
// memory outside its buffers, and an image that loaded must read back the same
// after an Intel HEX save. A file of the bytes, whose record lines are decoded
// where they stand in the read buffer, must load as its lines given in memory
// do, into a cleared image, into one holding data and into the one it filled.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileLoader.h"
#include "core/RecordText.h"
#include "core/TextFile.h"

using namespace telvari;

namespace {

// The first byte picks the image size (low bits) and whether record counts are
// repaired (high bit), so that both stores beyond the image
// and complete loads are reached.
std::uint32_t ImageSize(std::uint8_t selector) {
    static constexpr std::uint32_t Sizes[] = {0, 1, 8, 64, 1024, 0x10010};
    return Sizes[selector % (sizeof Sizes / sizeof Sizes[0])];
}

void PutHex(std::string& line, std::size_t pos, std::size_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    line[pos] = Digits[(value >> 4) & 0xF];
    line[pos + 1] = Digits[value & 0xF];
}

// Random bytes rarely carry a record length or checksum that matches their
// line, so most inputs would stop at detection. Writing the lengths and the
// checksums that the line needs lets the readers see the rest of the input.
unsigned HexByte(const std::string& line, std::size_t pos) {
    const auto digit = [](char c) -> unsigned {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 0;
    };
    return digit(line[pos]) << 4 | digit(line[pos + 1]);
}

// The sum of the values of the digits, which the Tektronix checksums are; a
// line with other characters in its digits is no record whatever its sum.
unsigned DigitSum(std::string_view digits) {
    unsigned sum = 0;
    for (char c : digits) sum += record::DigitValue(c);
    return sum;
}

// Writes the last byte of the record from `first` on so that the byte sum of
// the record comes to `total`.
void PutChecksum(std::string& line, std::size_t first, unsigned total) {
    const std::size_t last = line.size() - 2;
    unsigned sum = 0;
    for (std::size_t pos = first; pos < last; pos += 2) sum += HexByte(line, pos);
    PutHex(line, last, (total - sum) & 0xFF);
}

void RepairCounts(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        if (line.size() < 9) continue;
        const std::size_t bytes = (line.size() - 1) / 2;
        switch (line[0]) {
        case '%':
            if (line.size() - 1 <= 0xFF) PutHex(line, 1, line.size() - 1);
            // The checksum counts every digit after the '%' but its own two.
            PutHex(line, 4, (DigitSum(line.substr(1, 3)) + DigitSum(line.substr(6))) & 0xFF);
            break;
        case ':':
            if (bytes >= 5) PutHex(line, 1, bytes - 5);
            if (line.size() % 2 == 1) PutChecksum(line, 1, 0);
            break;
        case 'S':
            if (line.size() >= 10) PutHex(line, 2, (line.size() - 2) / 2 - 1);
            if (line.size() >= 10 && line.size() % 2 == 0) PutChecksum(line, 2, 0xFF);
            break;
        case '/':
            if (bytes >= 5) PutHex(line, 5, bytes - 5);
            PutHex(line, 7, DigitSum(line.substr(1, 6)) & 0xFF);
            if (bytes > 5 && line.size() % 2 == 1)
                PutHex(line, line.size() - 2, DigitSum(line.substr(9, line.size() - 11)) & 0xFF);
            break;
        default:
            break;
        }
    }
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// The file the inputs are written to, removed at the end.
class TInputFile {
public:
    TInputFile()
        : path_((std::filesystem::temp_directory_path() / ("telvari-fuzz-" + std::to_string(::getpid()))).string()) {}
    ~TInputFile() { std::filesystem::remove(path_); }

    // Rewritten in place and cut to its length: a file cut to nothing first is
    // flushed to disk when it is closed on some file systems, which would
    // take most of the run.
    const std::string& Write(std::string_view bytes) const {
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        Check(file >= 0);
        Check(::pwrite(file, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
        Check(::ftruncate(file, static_cast<off_t>(bytes.size())) == 0);
        ::close(file);
        return path_;
    }

private:
    std::string path_;
};

// What a load did: its result or the refusal; the image is held apart.
struct TOutcome {
    int result = 0;
    std::string refusal;

    bool operator==(const TOutcome&) const = default;
};

template <class Load>
TOutcome Outcome(Load load) {
    TOutcome outcome;
    try {
        outcome.result = load();
        Check(outcome.result == 0 || outcome.result == -1);
    } catch (const EFileLoader& e) {
        // A damaged text file is refused; that is one of the outcomes.
        outcome.refusal = e.what();
    }
    return outcome;
}

bool SameValues(const THexList& a, const THexList& b) {
    return std::ranges::equal(a.Values(), b.Values());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    THexList image;
    image.SetSize(ImageSize(data[0]));

    std::vector<std::string> lines = SplitLines(bytes);
    // Files are split in place; the lines must be those of the text file reader.
    const auto views = record::RecordLines(bytes);
    const auto expected = record::RecordLinesOf(lines);
    Check(std::equal(views.begin(), views.end(), expected.begin(), expected.end()));
    std::string fileText(bytes);
    if (data[0] & 0x80) {
        RepairCounts(lines);
        fileText.clear();
        for (const std::string& line : lines) fileText += line + "\n";
    }
    const TOutcome fromLines = Outcome([&] { return TFileLoader::LoadFromStrings(image, lines); });
    const int result = fromLines.refusal.empty() ? fromLines.result : -1;

    // Kept from run to run, so that their memory is not taken anew each time.
    static const TInputFile file;
    static THexList cleared;
    static THexList holdingData;
    const std::string& path = file.Write(fileText);
    cleared.SetSize(image.GetSize());
    Check(Outcome([&] { return TFileLoader::LoadFromFile(path, cleared); }) == fromLines);
    Check(SameValues(cleared, image));
    holdingData.SetSize(image.GetSize());
    const auto held = holdingData.GetValuePointer(0);
    std::fill(held.begin(), held.end(), 0x42);
    Check(Outcome([&] { return TFileLoader::LoadFromFile(path, holdingData); }) == fromLines);
    // A refused file leaves the image as it was.
    if (fromLines.refusal.empty())
        Check(SameValues(holdingData, image));
    else
        Check(std::ranges::all_of(holdingData.Values(), [](std::uint8_t v) { return v == 0x42; }));

    // Loaded again into the image it filled, as it stands or with one byte or
    // status changed, the file leaves what it left the first time.
    if (fromLines.refusal.empty() && image.GetSize() != 0) {
        const std::uint32_t address = static_cast<std::uint32_t>(size * 7919 % image.GetSize());
        for (int change = 0; change < 3; ++change) {
            THexList again = cleared;
            if (change == 1) again.SetValue(address, static_cast<std::uint8_t>(again.GetValue(address) ^ 0x5A));
            if (change == 2) again.SetStatus(address, ps_failed);
            Check(Outcome([&] { return TFileLoader::LoadFromFile(path, again); }) == fromLines);
            Check(SameValues(again, image));
            Check(again.GetStatus(address) == ps_normal);
        }
    }

    if (result == 0) {
        const auto text = TFileLoader::WriteIntelHex(image);
        Check(text.has_value());
        THexList copy;
        copy.SetSize(image.GetSize());
        Check(TFileLoader::LoadFromStrings(copy, SplitLines(*text)) == 0);
        const auto a = image.Values();
        const auto b = copy.Values();
        Check(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    }

    const int binary = TFileLoader::LoadBinaryData(bytes, "fuzz.bin", image);
    Check(binary == 0 || binary == -1);
    Check(binary == -1 || image.FileName == "fuzz.bin");
    return 0;
}
