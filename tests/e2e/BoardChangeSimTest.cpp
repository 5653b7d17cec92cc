#include <QAction>
#include <QListWidget>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/Device.h"
#include "e2e/KindRunSim.h"

namespace telvari::test {
namespace {

// A kind, the device selected and another device of the kind, whose board the
// operator may put on the cable instead.
struct TKindCase {
    const char* Name;
    TDeviceOnBus Selected;
    const char* Other;
};
const TKindCase KindCases[] = {
    {"Isp", Atmega328, "ATmega8"},
    {"Tpi", Attiny10, "ATtiny9"},
    {"Jtag", Atmega128, "ATmega64"},
    {"Updi", Attiny1614, "ATtiny1616"},
};

enum class TRoute { PlugAndProg, AutoProgram, ByHand };
// The board taken off and the one put on the cable in its place: another board
// of the device, whose chip holds an earlier program; a board of another device;
// a chip fresh from the factory.
enum class TChange { SameDevice, OtherDevice, BlankChip };

using TBoardChangeCase = std::tuple<TKindCase, TRoute, TChange>;

const char* const RouteNames[] = {"PlugAndProg", "AutoProgram", "ByHand"};
const char* const ChangeNames[] = {"SameDevice", "OtherDevice", "BlankChip"};
void PrintTo(const TKindCase& kind, std::ostream* out) { *out << kind.Name; }
void PrintTo(TRoute route, std::ostream* out) { *out << RouteNames[static_cast<int>(route)]; }
void PrintTo(TChange change, std::ostream* out) { *out << ChangeNames[static_cast<int>(change)]; }

std::string CaseName(const ::testing::TestParamInfo<TBoardChangeCase>& info) {
    const auto& [kind, route, change] = info.param;
    return std::string(kind.Name) + RouteNames[static_cast<int>(route)] + ChangeNames[static_cast<int>(change)];
}

// The operator works on one board, takes it off the cable and puts the next on,
// as production goes: nothing tells the driver but the chip itself. A chip that
// lost its power is out of programming mode, and a fresh one was never in it;
// whatever reaches the next board must find it in programming mode, its
// signature read and judged.
class BoardChange : public KindRunSim, public ::testing::WithParamInterface<TBoardChangeCase> {
protected:
    const TKindCase& Kind() const { return std::get<0>(GetParam()); }
    TRoute Route() const { return std::get<1>(GetParam()); }
    TChange Change() const { return std::get<2>(GetParam()); }

    void SetUp() override {
        KindRunSim::SetUp();
        Select(Kind().Selected);
        for (std::uint32_t i = 0; i < ImageSize; ++i)
            window->Image(TMemory::Flash).SetValue(i, static_cast<std::uint8_t>(0xA0 + i));
        // Auto program connects before its first step and goes from there to the
        // erase; plug-and-program begins with the fuses, as the operator does by hand.
        if (Route() == TRoute::AutoProgram)
            Store({apErase, apProgramFlash, apVerifyFlash});
        else
            Store({apFusesFirst, apErase, apProgramFlash, apVerifyFlash});
        // The board connected when the device was selected has been in use before.
        onCable.Wear();
    }

    // The next board goes on the cable in place of the one there, which loses its
    // power as it comes off.
    void PutNextBoard() {
        const TDevice& selected = *DeviceList().FindByName(Kind().Selected.Device);
        switch (Change()) {
            case TChange::SameDevice:
                onCable.Wear();
                break;
            case TChange::OtherDevice:
                Attach(Kind().Selected.Make(*DeviceList().FindByName(Kind().Other)));
                onCable.Wear();
                break;
            case TChange::BlankChip:
                Attach(Kind().Selected.Make(selected));
                break;
        }
    }
    void ChangeBoard() {
        power(false);
        PutNextBoard();
        power(true);
        onCableAtFirst = onCable.State();
    }

    // The operator answers Yes to the question about the other device, which
    // comes before anything is written to its board; what the chip holds then
    // it must hold at the end.
    void ExpectQuestion() {
        prompter.ExpectSwap(true, false, [this] {
            atQuestion = onCable.State();
            asked = true;
        });
    }

    // The steps by hand: each must end green on a board of the device. A blank
    // chip needs no erase.
    void ByHand(bool blank) {
        std::vector<const char*> actions{"ProgramFuses"};
        if (!blank) actions.push_back("DeviceErase");
        for (const char* action : {"ProgramFlash", "VerifyFlash"}) actions.push_back(action);
        for (const char* action : actions) {
            window->Action(action)->trigger();
            if (asked) return;
            ASSERT_EQ(window->LampName(), "greenled1.jpg") << action << ": " << LastLine().toStdString();
        }
    }

    void ExpectProgrammed() {
        const std::vector<std::uint8_t>& flash = onCable.Flash();
        for (std::uint32_t i = 0; i < ImageSize; ++i)
            ASSERT_EQ(flash[i], 0xA0 + i) << "Flash byte " << i << " of the next board";
        EXPECT_FALSE(asked);
    }
    void ExpectNothingWrittenAfterYes(int first) {
        const QStringList lines = LinesFrom(first);
        ASSERT_TRUE(asked) << lines.join("\n").toStdString();
        EXPECT_EQ(atQuestion, onCableAtFirst) << "written before the chip was judged";
        EXPECT_EQ(onCable.State(), atQuestion) << "written after the operator named the chip";
        EXPECT_TRUE(lines.filter("Auto Program: Complete (2 devices").isEmpty()) << lines.join("\n").toStdString();
        EXPECT_EQ(window->Project->Device->Name, Kind().Other);
        EXPECT_EQ(window->Programmer->HardwareName, Kind().Selected.Kind);
    }

    static constexpr std::uint32_t ImageSize = 32;
    std::vector<std::uint8_t> onCableAtFirst;
    std::vector<std::uint8_t> atQuestion;
    bool asked = false;
};

TEST_P(BoardChange, TheNextBoardIsEnteredAndJudgedBeforeAnythingReachesIt) {
    const bool other = Change() == TChange::OtherDevice;
    if (other) ExpectQuestion();
    int first = window->StatusList()->count();
    switch (Route()) {
        case TRoute::PlugAndProg: {
            // The board on the cable when the mode starts is taken off and put on
            // again first; the next board is the one the case is about.
            int board = 0;
            nextBoard = [this, &board] {
                if (board++ == 0) {
                    onCable.Wear();
                    return;
                }
                PutNextBoard();
                onCableAtFirst = onCable.State();
            };
            Run(2, [this] { Press(Qt::Key_F8); });
            const QStringList lines = LinesFrom(first);
            EXPECT_EQ(lines.filter("Auto Program: Complete (1 devices").size(), 1) << lines.join("\n").toStdString();
            if (other) {
                ExpectNothingWrittenAfterYes(first);
                EXPECT_EQ(lines.filter(QString("Plug and Prog: ") + Kind().Other + " detected").size(), 1)
                    << lines.join("\n").toStdString();
            } else {
                EXPECT_EQ(lines.filter("Auto Program: Complete (2 devices").size(), 1)
                    << lines.join("\n").toStdString();
                EXPECT_EQ(LastLine(), "Plug and Prog: Aborted");
                ExpectProgrammed();
            }
            break;
        }
        case TRoute::AutoProgram:
            StartRun(false);
            ASSERT_TRUE(LastLine().startsWith("Auto Program: Complete (1 devices")) << LastLine().toStdString();
            ChangeBoard();
            first = window->StatusList()->count();
            StartRun(false);
            if (other) {
                ExpectNothingWrittenAfterYes(first);
            } else {
                EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (2 devices"))
                    << LinesFrom(first).join("\n").toStdString();
                ExpectProgrammed();
            }
            break;
        case TRoute::ByHand:
            ByHand(false);
            ASSERT_FALSE(asked);
            ChangeBoard();
            first = window->StatusList()->count();
            ByHand(Change() == TChange::BlankChip);
            if (other)
                ExpectNothingWrittenAfterYes(first);
            else
                ExpectProgrammed();
            break;
    }
    EXPECT_FALSE(window->Busy());
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndRoute, BoardChange,
                         ::testing::Combine(::testing::ValuesIn(KindCases),
                                            ::testing::Values(TRoute::PlugAndProg, TRoute::AutoProgram, TRoute::ByHand),
                                            ::testing::Values(TChange::SameDevice, TChange::OtherDevice,
                                                              TChange::BlankChip)),
                         CaseName);

}  // namespace
}  // namespace telvari::test
