#include <QAction>
#include <QDir>
#include <QLabel>

#include "e2e/WindowSimFixture.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "ui/dialogs/FileDialogOperator.h"

namespace telvari::test {
namespace {

// The window with the program's own prompter, its file dialogs worked as an
// operator works them, on the simulated programmer with an ATmega328.
class CombinedFileRefusalSim : public ElfWindowSim {
protected:
    void SetUp() override {
        ElfWindowSim::SetUp();
        // The dialogs open in the current folder, where the operator types names.
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.Path().string()));
        StartAgainWith(qtPrompter);
    }

    void TearDown() override {
        ElfWindowSim::TearDown();
        QDir::setCurrent(previousFolder_);
    }

    TClassicFuseForm& Editor() { return *qobject_cast<TClassicFuseForm*>(window->FuseForm); }

    TQtPrompter qtPrompter;
    FileDialogOperator hand;

private:
    QString previousFolder_;
};

// A combined file whose fuse or lock record was changed, its checksum left, is
// refused in red, and the chip gets what the editor held before: neither the
// editor nor Program Fuses and Program Lockbits take the changed byte.
TEST_F(CombinedFileRefusalSim, AChangedFuseOrLockRecordNeverReachesTheChip) {
    SetFormLowFuseBits(Editor(), "01100010");
    const std::string saved = dir.File("board.hex");
    hand.Answers.push_back({0, "board.hex"});
    window->Action("SaveAll")->trigger();
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    const std::string text = ReadBytes(saved);
    const struct {
        const char* From;
        const char* To;
    } changes[] = {{":0300000062D9FFC3", ":03000000E2D9FFC3"}, {":01000000FF00", ":01000000FC00"}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.To);
        std::string damaged = text;
        const std::size_t at = damaged.find(change.From);
        ASSERT_NE(at, std::string::npos) << text;
        damaged.replace(at, std::string(change.From).size(), change.To);
        const std::string line =
            std::to_string(std::count(damaged.begin(), damaged.begin() + static_cast<long>(at), '\n') + 1);
        const std::string file = dir.File("damaged.hex");
        WriteBytes(file, damaged);
        // The third type in the list reads every file.
        hand.Answers.push_back({2, "damaged.hex"});
        window->Action("LoadElf")->trigger();
        EXPECT_EQ(LastLine().toStdString(), "Error: Damaged Intel HEX file: checksum error in line " + line);
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_EQ(window->ElfFileName, "");
        EXPECT_EQ(Editor().GetLowFuse(), "01100010");
        EXPECT_EQ(Editor().GetLockByte(), 0xFF);

        window->Action("ProgramFuses")->trigger();
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        window->Action("ProgramLockbits")->trigger();
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        EXPECT_EQ(firmware->Target().LowFuse(), 0x62);
        EXPECT_EQ(firmware->Target().LockByte(), 0xFF);
    }
}

}  // namespace
}  // namespace telvari::test
