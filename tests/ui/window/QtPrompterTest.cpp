#include <gtest/gtest.h>

#include "ui/window/QtPrompter.h"

namespace telvari::test {
namespace {

// The window's filters pair a name with a pattern; the pattern decides what the
// dialog lists, even where the name shows another.
TEST(QtPrompterFilters, NamesPairWithTheirPatterns) {
    EXPECT_EQ(TQtPrompter::NameFilters("Intel Hex (*hex)|*.hex|Tektronix (*.tek|*.tek|Binary (*.bin)|*.bin"),
              (QStringList{"Intel Hex (*hex) (*.hex)", "Tektronix (*.tek (*.tek)", "Binary (*.bin) (*.bin)"}));
    EXPECT_EQ(TQtPrompter::NameFilters("Auto-detect (*.*)|*.*|Dangling"), (QStringList{"Auto-detect (*.*) (*.*)"}));
    EXPECT_TRUE(TQtPrompter::NameFilters("").isEmpty());
}

}  // namespace
}  // namespace telvari::test
