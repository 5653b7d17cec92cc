#include <gtest/gtest.h>

#include <QClipboard>
#include <QFocusEvent>
#include <QTest>
#include <vector>

#include "tests/ui/window/QtTestApp.h"
#include "ui/hexview/HexEdit.h"

namespace telvari {
namespace {

struct TEntrySetup {
    TEditBase base = ebHex;
    int maxLength = 0;
    std::int64_t minValue = 0;
    std::int64_t maxValue = 0;
    bool validate = false;
};

class NumberEntryTest : public ::testing::Test {
protected:
    // Properties in the order the dialogs set them.
    void Configure(const TEntrySetup& setup) {
        edit.SetNumBase(setup.base);
        edit.SetMaxLength(setup.maxLength);
        edit.SetMaxValue(setup.maxValue);
        edit.SetMinValue(setup.minValue);
        edit.SetValidate(setup.validate);
    }

    void Focus(QEvent::Type type) {
        QFocusEvent event(type, Qt::OtherFocusReason);
        QApplication::sendEvent(&edit, &event);
    }

    QApplication& app = test::QtTestApp();
    THexEdit edit;
};

TEST_F(NumberEntryTest, NewControlShowsZero) {
    EXPECT_EQ(edit.text(), "0");
    EXPECT_EQ(edit.NumBase(), ebHex);
    EXPECT_EQ(edit.Value(), 0u);
}

struct TTypingCase {
    const char* name;
    TEntrySetup setup;
    const char* typed;
    const char* shown;
};

class TypingTest : public NumberEntryTest, public ::testing::WithParamInterface<TTypingCase> {};

// Each keystroke that would leave an invalid text is dropped; the rest go through.
TEST_P(TypingTest, RefusesKeystrokesThatLeaveAnInvalidText) {
    const TTypingCase& c = GetParam();
    Configure(c.setup);
    edit.setText("");
    QTest::keyClicks(&edit, c.typed);
    EXPECT_EQ(edit.text().toStdString(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Bases, TypingTest,
    ::testing::Values(
        TTypingCase{"HexUpperCasesLetters", {ebHex}, "1f", "1F"},
        TTypingCase{"HexRefusesG", {ebHex}, "1g2", "12"},
        TTypingCase{"HexRefusesBlankAndSign", {ebHex}, " -A", "A"},
        TTypingCase{"DecRefusesLetters", {ebDec}, "9A1", "91"},
        TTypingCase{"DecUpperLimit", {ebDec, 0, 0, 255, true}, "256", "25"},
        TTypingCase{"DecLowerLimitRefusesFirstDigit", {ebDec, 0, 10, 255, true}, "1", ""},
        TTypingCase{"OctRefuses8And9", {ebOct}, "7891", "71"},
        TTypingCase{"BinRefuses2", {ebBin}, "1021", "101"},
        TTypingCase{"MaxLength", {ebHex, 2}, "ABC", "AB"},
        TTypingCase{"HexFull32Bits", {ebHex}, "FFFFFFFF", "FFFFFFFF"},
        TTypingCase{"HexBeyond32Bits", {ebHex}, "FFFFFFFF0", "FFFFFFFF"},
        TTypingCase{"DecBeyond32Bits", {ebDec}, "42949672950", "4294967295"},
        TTypingCase{"LeadingZerosDoNotCountAsOverflow", {ebBin}, "000000000000000000000000000000000001", "000000000000000000000000000000000001"}),
    [](const auto& info) { return info.param.name; });

TEST_F(NumberEntryTest, BackspaceAndDeleteAreRefusedWhenTheRestIsOutOfLimits) {
    Configure({ebDec, 0, 10, 255, true});
    edit.SetValue(15);
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "15");
    edit.home(false);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), "15");

    edit.SetValue(150);
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "15");
}

// A number written in binary may be longer than MaxLength (0x1234 takes 13 digits
// with a limit of 8). The operator can still shorten it, while each edit that
// would make it longer is refused.
TEST_F(NumberEntryTest, ATextBeyondMaxLengthCanBeShortenedButNotLengthened) {
    struct TKey {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    const struct {
        const char* name;
        std::vector<TKey> keys;
        const char* pasted;
        const char* shown;
    } cases[] = {
        {"BackspaceAtTheEnd", {{Qt::Key_End}, {Qt::Key_Backspace}}, "", "100100011010"},
        {"DeleteAtTheStart", {{Qt::Key_Home}, {Qt::Key_Delete}}, "", "001000110100"},
        {"SelectionDeleted", {{Qt::Key_End}, {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier},
                              {Qt::Key_Delete}}, "", "10010001101"},
        {"SelectionBackspaced", {{Qt::Key_Home}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Backspace}}, "",
         "001000110100"},
        {"DigitOvertyped", {{Qt::Key_Home}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_0}}, "", "0001000110100"},
        {"DigitAdded", {{Qt::Key_End}, {Qt::Key_1}}, "", "1001000110100"},
        {"PasteAdded", {{Qt::Key_End}, {Qt::Key_V, Qt::ControlModifier}}, "1", "1001000110100"},
        {"PasteOverSelectionWithinLimit",
         {{Qt::Key_Home}, {Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_V, Qt::ControlModifier}}, "101", "101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure({ebHex, 8});
        edit.SetValue(0x1234);
        edit.SetNumBase(ebBin);
        ASSERT_EQ(edit.text(), "1001000110100");
        QGuiApplication::clipboard()->setText(c.pasted);
        for (const TKey& key : c.keys) QTest::keyClick(&edit, key.key, key.modifiers);
        EXPECT_EQ(edit.text().toStdString(), c.shown);
    }

    // Shortened below the limit, the text grows again only up to it.
    edit.SetValue(0x1234);
    edit.end(false);
    for (int i = 0; i < 6; ++i) QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "1001000");
    QTest::keyClicks(&edit, "101");
    EXPECT_EQ(edit.text(), "10010001");
}

TEST_F(NumberEntryTest, PasteIsRefusedWhenTheResultIsInvalid) {
    Configure({ebDec, 0, 0, 255, true});
    edit.setText("");
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const auto& [pasted, shown] : {std::pair{"300", ""}, std::pair{"1x", ""}, std::pair{"12", "12"}}) {
        edit.setText("");
        clipboard->setText(pasted);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit.text().toStdString(), shown) << pasted;
    }
}

// The context menu and drops insert text without a keystroke.
TEST_F(NumberEntryTest, InsertedTextFollowsTheSameRule) {
    Configure({ebDec, 3, 0, 255, true});
    edit.SetValue(30);
    edit.end(false);
    for (const char* refused : {"0", "A", "00"}) {
        edit.insert(refused);
        EXPECT_EQ(edit.text(), "30") << refused;
    }
    edit.home(false);
    edit.insert("1");
    EXPECT_EQ(edit.text(), "130");
}

struct TFormatCase {
    TEditBase base;
    int maxLength;
    std::int64_t value;
    const char* text;
};

TEST_F(NumberEntryTest, ValueWritesCanonicalTextAndReadsItBack) {
    const TFormatCase cases[] = {
        {ebHex, 0, 0, "0"},
        {ebHex, 0, 31, "1F"},
        {ebHex, 0, 0xFFFFFFFF, "FFFFFFFF"},
        {ebDec, 0, 0xFFFFFFFF, "4294967295"},
        {ebDec, 0, 255, "255"},
        {ebOct, 0, 8, "10"},
        {ebBin, 0, 5, "101"},
        {ebBin, 8, 5, "00000101"},
        {ebBin, 8, 0x1FF, "111111111"},
        {ebHex, 8, 5, "5"},
        {ebHex, 0, -1, "0"},
        {ebHex, 0, 0x100000000, "FFFFFFFF"},
    };
    for (const TFormatCase& c : cases) {
        Configure({c.base, c.maxLength});
        edit.SetValue(c.value);
        EXPECT_EQ(edit.text().toStdString(), c.text) << c.value;
        EXPECT_EQ(edit.Value(), edit.ClampValue(c.value)) << c.value;
    }
}

TEST_F(NumberEntryTest, FullRangeSurvivesLeavingTheControl) {
    edit.setText("");
    QTest::keyClicks(&edit, "FFFFFFFF");
    Focus(QEvent::FocusOut);
    EXPECT_EQ(edit.text(), "FFFFFFFF");
    EXPECT_EQ(edit.Value(), 0xFFFFFFFFu);

    Configure({ebDec});
    EXPECT_EQ(edit.text(), "4294967295");
}

TEST_F(NumberEntryTest, LeavingTheControlClampsAndRewritesTheText) {
    const struct {
        TEntrySetup setup;
        const char* text;
        const char* after;
    } cases[] = {
        {{ebHex}, "", "0"},
        {{ebHex}, "00FF", "FF"},
        {{ebDec, 0, 0, 255, true}, "300", "255"},
        {{ebDec, 0, 10, 255, true}, "", "10"},
        {{ebBin, 8}, "11", "00000011"},
    };
    for (const auto& c : cases) {
        Configure(c.setup);
        edit.setText(c.text);
        Focus(QEvent::FocusOut);
        EXPECT_EQ(edit.text().toStdString(), c.after) << c.text;
    }
}

TEST_F(NumberEntryTest, ChangingASettingRewritesTheCurrentValue) {
    edit.setText("FF");
    edit.SetNumBase(ebDec);
    EXPECT_EQ(edit.text(), "255");
    edit.SetNumBase(ebBin);
    EXPECT_EQ(edit.text(), "11111111");
    edit.SetNumBase(ebOct);
    EXPECT_EQ(edit.text(), "377");

    edit.SetNumBase(ebDec);
    edit.SetMaxValue(100);
    EXPECT_EQ(edit.text(), "255") << "limits apply only with Validate on";
    edit.SetValidate(true);
    EXPECT_EQ(edit.text(), "100");
    edit.SetMinValue(150);
    EXPECT_EQ(edit.text(), "100") << "above the new minimum, then capped by the maximum";
}

TEST_F(NumberEntryTest, NegativeLimitsAreStoredAsZero) {
    edit.SetNumBase(ebDec);
    edit.SetValue(77);
    edit.SetMaxValue(-5);
    edit.SetMinValue(-5);
    EXPECT_EQ(edit.MaxValue(), 0u);
    EXPECT_EQ(edit.MinValue(), 0u);
    EXPECT_EQ(edit.text(), "77");
    edit.SetValidate(true);
    EXPECT_EQ(edit.text(), "0");
}

TEST_F(NumberEntryTest, TextToValueTakesTheDigitsOfTheBase) {
    const struct {
        TEditBase base;
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {ebHex, "", 0},       {ebHex, "1F", 31},       {ebHex, "80000000", 0x80000000},
        {ebDec, "1F", 25},    {ebDec, "4294967295", 0xFFFFFFFF},
        {ebOct, "777", 511},  {ebBin, "1010", 10},
    };
    for (const auto& c : cases) {
        edit.SetNumBase(c.base);
        EXPECT_EQ(edit.TextToValue(c.text), c.value) << c.text;
    }
}

TEST_F(NumberEntryTest, FocusEnterSelectsAllUnlessAutoSelectIsOff) {
    edit.SetValue(0x1234);
    Focus(QEvent::FocusIn);
    EXPECT_EQ(edit.selectedText(), "1234");

    edit.deselect();
    edit.SetAutoSelect(false);
    Focus(QEvent::FocusIn);
    EXPECT_TRUE(edit.selectedText().isEmpty());
}

}  // namespace
}  // namespace telvari
