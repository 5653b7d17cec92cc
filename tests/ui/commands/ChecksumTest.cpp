#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <string>
#include <vector>

#include "app/Checksum.h"
#include "core/HexList.h"
#include "ui/commands/ChecksumCommands.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/dialogs/ChecksumDialog.h"

namespace telvari {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string Text(TChecksumKind kind, const std::vector<std::uint8_t>& bytes) {
    return ChecksumText(kind, Checksum(kind, bytes));
}

TEST(Checksum, PublishedCheckValuesAndEmptyRanges) {
    struct Case {
        TChecksumKind kind;
        const char* check;  // over "123456789"
        const char* empty;
    };
    const Case cases[] = {
        {TChecksumKind::Crc16Standard, "BB3D", "0000"}, {TChecksumKind::Crc16Ccitt, "A69D", "FFFF"},
        {TChecksumKind::Crc32, "CBF43926", "00000000"}, {TChecksumKind::Xor16, "40EE", "0000"},
        {TChecksumKind::Xor32, "3A5B0FFB", "00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ChecksumNames[static_cast<int>(c.kind)]));
        EXPECT_EQ(Text(c.kind, Bytes("123456789")), c.check);
        EXPECT_EQ(Text(c.kind, {}), c.empty);
    }
}

TEST(Checksum, Xor32PairsAnOddFirstByteWithItsNeighbour) {
    // 0x0201, rotated to 0x4020, then the word 0x0302 that starts at byte 1.
    EXPECT_EQ(Text(TChecksumKind::Xor32, {0x01, 0x02, 0x03}), "00004322");
    EXPECT_EQ(Text(TChecksumKind::Xor32, {0x01, 0x02}), "00000201");
    // A single byte has no neighbour in its range.
    EXPECT_EQ(Text(TChecksumKind::Xor32, {0xAB}), "000000AB");
}

TEST(Checksum, KindsAreFoundByTheirExactListName) {
    for (std::size_t i = 0; i < ChecksumNames.size(); ++i)
        EXPECT_EQ(ChecksumKindByName(ChecksumNames[i]), static_cast<TChecksumKind>(i));
    for (const char* other : {"crc-32", "CRC-32 ", "", "MD5"}) EXPECT_EQ(ChecksumKindByName(other), std::nullopt) << other;
}

TEST(Checksum, UsedPartEndsAfterTheLastByteThatIsNotErased) {
    THexList image;
    image.SetSize(0x2000);
    const TImageChecksums erased = ImageChecksums(TChecksumKind::Crc16Ccitt, image);
    EXPECT_EQ(erased.Used, "FFFF");
    EXPECT_EQ(erased.Whole, Text(TChecksumKind::Crc16Ccitt, std::vector<std::uint8_t>(0x2000, 0xFF)));

    image.SetValue(0x10, 0x00);
    image.SetValue(0x1234, 0x5A);
    std::vector<std::uint8_t> used(image.Values().begin(), image.Values().begin() + 0x1235);
    const TImageChecksums values = ImageChecksums(TChecksumKind::Crc32, image);
    EXPECT_EQ(values.Used, Text(TChecksumKind::Crc32, used));
    used.pop_back();
    EXPECT_NE(values.Used, Text(TChecksumKind::Crc32, used));
}

class ChecksumDialogTest : public test::CommandsWindowFixture {
protected:
    struct TShown {
        QString Flash, UsedFlash, Eeprom, UsedEeprom;
        bool EepromEnabled = false;
    };
    static TShown Read(const TCheckSumBox& box) {
        return {box.FlashCheck->text(), box.UsedFlash->text(), box.EEPROMCheck->text(), box.UsedEEPROM->text(),
                box.EEPROMCheck->isEnabled() && box.UsedEEPROM->isEnabled() && box.EEPROMLabel->isEnabled()};
    }
};

TEST_F(ChecksumDialogTest, ViewCommandShowsTheFlashAndEepromImages) {
    Select("ATmega328", "MORVEX ISP");
    window->Project->Flash.SetValue(0, 0x12);
    window->Project->EEPROM.SetValue(3, 0x34);
    std::vector<TShown> shown;
    prompter.OnDialog = [&shown](QDialog& dialog) {
        auto& box = dynamic_cast<TCheckSumBox&>(dialog);
        EXPECT_EQ(box.windowTitle(), "Checksum:");
        shown.push_back(Read(box));
        box.ComboBox1->setCurrentText("CRC-32");
        shown.push_back(Read(box));
        return QDialog::Accepted;
    };
    ASSERT_TRUE(Enabled("ViewCheckSum"));
    Trigger("ViewCheckSum");
    ASSERT_EQ(shown.size(), 2u);

    const auto expect = [this](TChecksumKind kind, const TShown& s) {
        const TImageChecksums flash = ImageChecksums(kind, window->Project->Flash);
        const TImageChecksums eeprom = ImageChecksums(kind, window->Project->EEPROM);
        EXPECT_EQ(s.Flash.toStdString(), flash.Whole);
        EXPECT_EQ(s.UsedFlash.toStdString(), flash.Used);
        EXPECT_EQ(s.Eeprom.toStdString(), eeprom.Whole);
        EXPECT_EQ(s.UsedEeprom.toStdString(), eeprom.Used);
        EXPECT_TRUE(s.EepromEnabled);
    };
    expect(TChecksumKind::Crc16Standard, shown[0]);
    EXPECT_EQ(shown[0].UsedFlash, "0D80");  // CRC-16/ARC of the single byte 0x12
    expect(TChecksumKind::Crc32, shown[1]);

    // The dialog is made once and keeps the kind chosen last.
    shown.clear();
    Trigger("ViewCheckSum");
    ASSERT_EQ(shown.size(), 2u);
    expect(TChecksumKind::Crc32, shown[0]);
}

TEST_F(ChecksumDialogTest, WithoutEepromImageItsFieldsStayEmptyAndDisabled) {
    THexList flash;
    flash.SetSize(64);
    TCheckSumBox box;
    box.EEPROMCheck->setText("stale");
    TShown shown;
    prompter.OnDialog = [&](QDialog&) {
        shown = Read(box);
        return QDialog::Accepted;
    };
    EXPECT_TRUE(box.Execute(prompter, &flash, nullptr));
    EXPECT_EQ(shown.UsedFlash, "0000");
    EXPECT_EQ(shown.Eeprom, "");
    EXPECT_EQ(shown.UsedEeprom, "");
    EXPECT_FALSE(shown.EepromEnabled);
}

TEST_F(ChecksumDialogTest, TypedNameThatIsNoKindShowsNoValues) {
    THexList flash;
    flash.SetSize(64);
    TCheckSumBox box;
    TShown shown;
    prompter.OnDialog = [&](QDialog&) {
        box.ComboBox1->setEditText("CRC-64");
        shown = Read(box);
        return QDialog::Accepted;
    };
    box.Execute(prompter, &flash, nullptr);
    EXPECT_EQ(shown.Flash, "");
    EXPECT_EQ(shown.UsedFlash, "");
    EXPECT_EQ(box.ComboBox1->count(), 5);
}

}  // namespace
}  // namespace telvari
