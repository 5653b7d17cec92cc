#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HexList.h"
#include "ui/FirmwareUpdateFile.h"
#include "ui/FirmwareUpdateMaker.h"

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
