#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/FirmwareUpdateFile.h"
#include "app/FirmwareUpdateMaker.h"
#include "app/FirmwareUpdateRun.h"
#include "core/FileLoader.h"
#include "core/HexList.h"
#include "core/TempDir.h"
#include "core/TextFile.h"
#include "programmers/protocol/ProgrammerHost.h"

namespace telvari::test {
namespace {

std::vector<std::uint8_t> Firmware() {
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return data;
}

// Lines shorter than, equal to and longer than the cipher's block each take their own way.
TEST(FirmwareUpdateFile, EveryLineLengthDeciphersToItsText) {
    for (std::size_t length = 1; length <= 45; ++length) {
        std::string plain;
        for (std::size_t i = 0; i < length; ++i) plain += static_cast<char>('0' + (i * 5 + length) % 43);
        const std::string cipher = EncipherUpdateLine(plain, UpdatePassPhrase);
        EXPECT_EQ(cipher.size(), 2 * length);
        EXPECT_NE(cipher, plain);
        EXPECT_EQ(DecipherUpdateLine(cipher, UpdatePassPhrase), plain) << "length " << length;
    }
}

class TSilentUpdateView : public TFirmwareUpdateView {
public:
    void ShowError(const std::string& text) override { ADD_FAILURE() << "error box: " << text; }
    void SetStepText(const std::string&) override {}
    void SetResultText(const std::string&, bool) override {}
    void ShowProgress(int, int) override {}
    void SetUpdateEnabled(bool) override {}
};

// A file made by the update tool: it must read through the dialog's reader,
// line by line to the tool's plain text and into the image the plain file gives.
TEST(FirmwareUpdateFile, FileOfTheUpdateToolReadsToItsPlainText) {
    const auto upd = ToolFixture("sample0373.upd");
    const auto plainHex = ToolFixture("sample0373.plain.hex");
    if (upd.empty() || plainHex.empty()) GTEST_SKIP() << "shared fixtures not found in " << TELVARI_SHARED_DIR;
    const std::vector<std::string> fileLines = ReadTextLines(upd.string(), MaxUpdateFileSize);
    const std::vector<std::string> plainLines = ReadTextLines(plainHex.string(), MaxUpdateFileSize);

    ASSERT_EQ(fileLines.size(), plainLines.size() + 2);
    EXPECT_EQ(DecipherUpdateLine(fileLines[1], ToolFixturePassPhrase), "0373");
    for (std::size_t i = 0; i < plainLines.size(); ++i)
        EXPECT_EQ(DecipherUpdateLine(fileLines[i + 2], ToolFixturePassPhrase), plainLines[i]) << "line " << i + 3;

    TSilentUpdateView view;
    TFirmwareUpdate update(view, WindowlessHost());
    update.FileName = upd.string();
    update.VersionText = "0373";
    update.PassPhrase = ToolFixturePassPhrase;
    update.Device = DeviceList().FindByNameAndMode("ATmega8515", ModeClassicIsp);
    ASSERT_NE(update.Device, nullptr);
    update.Image = std::make_unique<THexList>();
    std::string errorText = "not run";
    update.LoadUpdateFile(errorText);
    EXPECT_EQ(errorText, "");
    THexList expected;
    expected.SetSize(update.Image->GetSize());
    ASSERT_EQ(TFileLoader::LoadFromStrings(expected, plainLines), 0);
    ASSERT_EQ(update.Image->GetSize(), 8192u);
    for (std::uint32_t a = 0; a < expected.GetSize(); ++a)
        ASSERT_EQ(update.Image->GetValue(a), expected.GetValue(a)) << "address " << a;
    EXPECT_EQ(update.Image->GetValue(0), 0x10);
}

// An update file larger than any is refused unread, as an unusable one is.
TEST(FirmwareUpdateFile, AFileLargerThanAnyIsRefusedUnread) {
    const TempDir dir;
    const std::string file = dir.File("diduvi0373.upd");
    WriteBytes(file, MakeUpdateFile("0373", Firmware()).front());
    // Sparse: its size costs neither disk nor time.
    std::filesystem::resize_file(file, MaxUpdateFileSize + 1);
    TSilentUpdateView view;
    TFirmwareUpdate update(view, WindowlessHost());
    update.FileName = file;
    update.VersionText = "0373";
    update.PassPhrase = UpdatePassPhrase;
    update.Device = DeviceList().FindByNameAndMode("ATmega8515", ModeClassicIsp);
    ASSERT_NE(update.Device, nullptr);
    update.Image = std::make_unique<THexList>();
    std::string errorText;
    update.LoadUpdateFile(errorText);
    EXPECT_EQ(errorText, "Cannot open file \"" + file + "\". It is too large (1048577 bytes; at most 1048576)");
}

// Our maker must write what the tool writes, digest line included, or it could
// agree with a reader that the tool's files defeat.
TEST(FirmwareUpdateFile, MakerWritesWhatTheToolWrites) {
    const auto upd = ToolFixture("sample0373.upd");
    const auto plainHex = ToolFixture("sample0373.plain.hex");
    if (upd.empty() || plainHex.empty()) GTEST_SKIP() << "shared fixtures not found in " << TELVARI_SHARED_DIR;
    std::vector<std::string> plain{"0373"};
    for (const std::string& line : ReadTextLines(plainHex.string(), MaxUpdateFileSize)) plain.push_back(line);
    EXPECT_EQ(MakeUpdateLines(plain, ToolFixturePassPhrase), ReadTextLines(upd.string(), MaxUpdateFileSize));
}

TEST(FirmwareUpdateFile, GoodFileFillsTheImageAndLeavesTheRestErased) {
    THexList image;
    image.SetSize(8192);
    EXPECT_EQ(ReadUpdateLines(MakeUpdateFile("0373", Firmware()), "0373", UpdatePassPhrase, image), "");
    ASSERT_EQ(image.GetSize(), 8192u);
    const std::vector<std::uint8_t> firmware = Firmware();
    for (std::size_t a = 0; a < firmware.size(); ++a) ASSERT_EQ(image.GetValue(a), firmware[a]) << a;
    EXPECT_EQ(image.GetValue(300), 0xFF);
    EXPECT_EQ(image.GetValue(8191), 0xFF);
}

TEST(FirmwareUpdateFile, UnusableFilesSayWhy) {
    const std::vector<std::string> good = MakeUpdateFile("0373", Firmware());
    std::vector<std::string> tampered = good;
    tampered[3] = EncipherUpdateLine(":00000001FF", UpdatePassPhrase);
    std::vector<std::string> noDigest(good.begin() + 1, good.end());
    struct TCase {
        const char* Name;
        std::vector<std::string> Lines;
        std::string PassPhrase;
        std::string Error;
    } cases[] = {
        {"one line changed after the digest", tampered, UpdatePassPhrase, "Corrupt Updates File"},
        {"digest line missing", noDigest, UpdatePassPhrase, "Corrupt Updates File"},
        {"empty file", {}, UpdatePassPhrase, "Corrupt Updates File"},
        {"other version", MakeUpdateFile("0372", Firmware()), UpdatePassPhrase,
         "Firmware update file has wrong version number"},
        {"made with another pass phrase", good, std::string(33, 'x'), "Firmware update file has wrong version number"},
        {"nothing after the digest", MakeUpdateLines({}), UpdatePassPhrase,
         "Firmware update file has wrong version number"},
        {"no object file after the version", MakeUpdateLines({"0373"}), UpdatePassPhrase, "Corrupt Updates File"},
        {"no object file format", MakeUpdateLines({"0373", "hello", "world"}), UpdatePassPhrase,
         "Corrupt Updates File"},
    };
    for (const TCase& c : cases) {
        THexList image;
        image.SetSize(8192);
        EXPECT_EQ(ReadUpdateLines(c.Lines, "0373", c.PassPhrase, image), c.Error) << c.Name;
    }
    // Non-hexadecimal text whose digest matches is rejected before it is deciphered.
    std::vector<std::string> notHex{"0373", "ZZ"};
    notHex.insert(notHex.begin(), UpdateDigest(notHex));
    THexList image;
    image.SetSize(8192);
    EXPECT_EQ(ReadUpdateLines(notHex, "0373", UpdatePassPhrase, image), "Corrupt Updates File");
}

}  // namespace
}  // namespace telvari::test
