#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/TextHelpers.h"
#include "e2e/KindRunSim.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"

namespace telvari::test {
namespace {

// One fuse or lock byte of a chip, and a chip that answers its writes and keeps
// the byte as it was.
struct TByteCase {
    std::string Name;
    TDeviceOnBus Target;
    bool Lock;
    // The byte the editor holds for the write.
    std::function<std::uint8_t(TMainWindow&)> Written;
    std::function<std::uint8_t&(sim::TFirmwareModel&)> OnChip;
    std::function<void(sim::TFirmwareModel&)> LoseWrites;
    const char* Failure;
    // A fuse the chip holds differs from the written one in these bits, so that a
    // write it does not keep shows; a setting bit the read shows, and none that
    // would lock the chip out (the TPI configuration's bit 0 turns RESET into an
    // I/O pin). The lock is erased, and the write programs two of its bits.
    std::uint8_t Flip = 0x01;
};

void PrintTo(const TByteCase& c, std::ostream* os) { *os << c.Name; }

TClassicFuseForm& Classic(TMainWindow& window) { return *static_cast<TClassicFuseForm*>(window.FuseForm); }

// The bytes of the serial-programming chip behind the ISP and JTAG firmwares.
template <typename TFirmware>
sim::TAvrTarget& AvrChip(sim::TFirmwareModel& firmware) {
    auto& typed = dynamic_cast<TFirmware&>(firmware);
    if constexpr (std::is_same_v<TFirmware, sim::TJtagFirmware>)
        return typed.Target().Memory();
    else
        return typed.Target();
}

template <typename TFirmware>
std::vector<TByteCase> ClassicBytes(const char* kind, const TDeviceOnBus& target) {
    using sim::TFuseSlot;
    const auto byte = [](TFuseSlot slot) {
        return [slot](sim::TFirmwareModel& f) -> std::uint8_t& {
            sim::TAvrTarget& chip = AvrChip<TFirmware>(f);
            switch (slot) {
                case TFuseSlot::Low: return chip.LowFuse();
                case TFuseSlot::High: return chip.HighFuse();
                case TFuseSlot::Ext: return chip.ExtFuse();
                case TFuseSlot::Lock: break;
            }
            return chip.LockByte();
        };
    };
    const auto lose = [](TFuseSlot slot) {
        return [slot](sim::TFirmwareModel& f) { AvrChip<TFirmware>(f).LoseWrites(slot); };
    };
    const std::string name(kind);
    return {
        {name + "Low", target, false, [](TMainWindow& w) { return BinStrToByte(Classic(w).GetLowFuse()); },
         byte(TFuseSlot::Low), lose(TFuseSlot::Low), "Low Fuses: Verification Failed"},
        {name + "High", target, false, [](TMainWindow& w) { return BinStrToByte(Classic(w).GetHighFuse()); },
         byte(TFuseSlot::High), lose(TFuseSlot::High), "High Fuse: Verification Failed"},
        {name + "Ext", target, false, [](TMainWindow& w) { return BinStrToByte(Classic(w).GetExtFuse()); },
         byte(TFuseSlot::Ext), lose(TFuseSlot::Ext), "Extended Fuse: Verification Failed"},
        {name + "Lock", target, true, [](TMainWindow& w) { return Classic(w).GetLockByte(); },
         byte(TFuseSlot::Lock), lose(TFuseSlot::Lock), "Lockbits: Verification Failed"},
    };
}

sim::TTpiTarget& TpiChip(sim::TFirmwareModel& f) { return dynamic_cast<sim::TTpiFirmware&>(f).Target(); }
sim::TUpdiTarget& UpdiChip(sim::TFirmwareModel& f) { return dynamic_cast<sim::TUpdiFirmware&>(f).Target(); }

// FUSE5 (SYSCFG0) of a UPDI device whose fuses start at base.
TByteCase UpdiSysCfg0(const char* name, const TDeviceOnBus& target, std::uint32_t base) {
    return {name,
            target,
            false,
            [](TMainWindow& w) {
                TUpdiFuseValues fuses;
                static_cast<TUpdiFusesForm*>(w.UpdiFuseForm)->UpdiFusesToRecord(fuses);
                return fuses[5];
            },
            [](sim::TFirmwareModel& f) -> std::uint8_t& { return UpdiChip(f).Fuses()[5]; },
            [base](sim::TFirmwareModel& f) { UpdiChip(f).LoseWrites(base + 5); },
            "Fuses: Verification Failed"};
}

std::vector<TByteCase> ByteCases() {
    std::vector<TByteCase> cases = ClassicBytes<sim::TIspFirmware>("Isp", Atmega328);
    for (TByteCase& c : ClassicBytes<sim::TJtagFirmware>("Jtag", Atmega128)) cases.push_back(c);
    cases.push_back({"TpiConfiguration", Attiny10, false,
                     [](TMainWindow& w) { return BinStrToByte(Classic(w).GetLowFuse()); },
                     [](sim::TFirmwareModel& f) -> std::uint8_t& { return TpiChip(f).Configuration(); },
                     [](sim::TFirmwareModel& f) { TpiChip(f).LoseWrites(sim::TpiConfigSection); },
                     "Low Fuses: Verification Failed", 0x04});
    cases.push_back({"TpiLock", Attiny10, true, [](TMainWindow& w) { return Classic(w).GetLockByte(); },
                     [](sim::TFirmwareModel& f) -> std::uint8_t& { return TpiChip(f).LockByte(); },
                     [](sim::TFirmwareModel& f) { TpiChip(f).LoseWrites(sim::TpiLockSection); },
                     "Lockbits: Verification Failed"});
    cases.push_back(UpdiSysCfg0("UpdiTiny", Attiny1614, 0x1280));
    cases.push_back(UpdiSysCfg0("UpdiDx", {"MORVEX UPDI", ModeUpdi, "AVR128DA48", Updi}, 0x1050));
    return cases;
}

// A way a fuse or lock byte reaches the chip, and the status it ends on when the
// chip keeps the byte.
struct TRoute {
    const char* Name;
    // The command, or the F5 or F8 run with this one step.
    const char* Command;
    int Item;
    bool PlugAndProg;
    const char* Green;
};

const TRoute FuseRoutes[] = {
    {"Program Fuses", "ProgramFuses", -1, false, "Fuses: Programmed/Verified- "},
    {"F5 fuses first", nullptr, apFusesFirst, false, "Auto Program: Complete ("},
    {"F5 fuses", nullptr, apProgramFuses, false, "Auto Program: Complete ("},
    {"F8 fuses first", nullptr, apFusesFirst, true, "Auto Program: Complete ("},
    {"F8 fuses", nullptr, apProgramFuses, true, "Auto Program: Complete ("},
};
const TRoute LockRoutes[] = {
    {"Program Lockbits", "ProgramLockbits", -1, false, "Lockbits: Programming Complete - Lockbits="},
    {"F5 lockbits", nullptr, apLockBits, false, "Auto Program: Complete ("},
    {"F8 lockbits", nullptr, apLockBits, true, "Auto Program: Complete ("},
};

// Every status that says a fuse or lock byte was programmed, on every kind, rests
// on a read that gives back what was written: a chip that keeps the byte ends
// green, one that does not ends red with the byte's verification failure.
class FuseWriteEvidence : public KindRunSim, public ::testing::WithParamInterface<TByteCase> {
protected:
    // A fresh board on the bus with the byte the editor will write differing from
    // the chip's; true when the route then ended green.
    bool RunRoute(const TRoute& route, bool lost, std::uint8_t& onChipAfter, QStringList& lines) {
        const TByteCase& c = GetParam();
        // The operator changes boards and connects the new one with Reset.
        const TTarget board = ChangeBoard(c.Target, c.Target.Device);
        window->Action("ResetIt")->trigger();
        // Lock bits can only be programmed, so the lock written programs two of them.
        if (c.Lock) SetFormLockBits(Classic(*window), "11111100", "");
        const std::uint8_t written = c.Written(*window);
        std::uint8_t& onChip = c.OnChip(*board.Firmware);
        if (!c.Lock) onChip = static_cast<std::uint8_t>(written ^ c.Flip);
        if (lost) c.LoseWrites(*board.Firmware);
        const int first = window->StatusList()->count();
        if (route.Command) {
            window->Action(route.Command)->trigger();
        } else {
            Store({route.Item});
            StartRun(route.PlugAndProg);
        }
        lines = LinesFrom(first);
        onChipAfter = onChip;
        EXPECT_FALSE(window->Busy()) << route.Name;
        // Plug-and-program ends red once the operator cancels it; the board's own
        // status is its line.
        return lines.filter(route.Green).size() == 1 && (route.PlugAndProg || window->LampName() == "greenled1.jpg");
    }
    void CheckRoutes(std::initializer_list<TRoute> routes) {
        const TByteCase& c = GetParam();
        Select(c.Target);
        for (const TRoute& route : routes) {
            SCOPED_TRACE(route.Name);
            QStringList lines;
            std::uint8_t onChip = 0;
            EXPECT_TRUE(RunRoute(route, false, onChip, lines)) << lines.join("\n").toStdString();
            EXPECT_EQ(onChip, c.Written(*window)) << "the chip does not hold the byte";

            EXPECT_FALSE(RunRoute(route, true, onChip, lines)) << lines.join("\n").toStdString();
            EXPECT_EQ(window->LampName(), "redled1.jpg");
            EXPECT_EQ(LastLine().toStdString(), (route.PlugAndProg ? std::string("Plug and Prog: ") : "") + c.Failure)
                << lines.join("\n").toStdString();
            EXPECT_TRUE(lines.filter("Complete (").isEmpty()) << lines.join("\n").toStdString();
            EXPECT_TRUE(lines.filter("Programmed/Verified").isEmpty()) << lines.join("\n").toStdString();
        }
    }
};

TEST_P(FuseWriteEvidence, GreenOnlyWhenTheChipKeptTheByte) {
    if (GetParam().Lock)
        CheckRoutes({LockRoutes[0], LockRoutes[1], LockRoutes[2]});
    else
        CheckRoutes({FuseRoutes[0], FuseRoutes[1], FuseRoutes[2], FuseRoutes[3], FuseRoutes[4]});
}

// A UPDI device locked by the write cannot be read once locked: the status says
// what was read back and what was not, and a fuse that did not take fails the
// write before the lock of an AVR Dx goes out.
using UpdiLockedFuseWrite = KindRunSim;

TEST_F(UpdiLockedFuseWrite, TheStatusSaysWhatWasReadBack) {
    const TDeviceOnBus dx{"MORVEX UPDI", ModeUpdi, "AVR128DA48", Updi};
    const struct {
        TDeviceOnBus Target;
        std::uint32_t Lost;  // 0: every byte kept
        const char* Status;  // the status's text before the fuse summary
        bool LockedAfter;
    } cases[] = {
        {Attiny1614, 0, "Fuses: Programmed with Lock, not Verified (not readable once locked)- ", true},
        {dx, 0, "Fuses: Programmed/Verified, Lock Programmed (not readable once locked)- ", true},
        {dx, 0x1055, "Fuses: Verification Failed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.Device);
        Select(c.Target);
        const TTarget board = ChangeBoard(c.Target, c.Target.Device);
        window->Action("ResetIt")->trigger();
        auto& chip = dynamic_cast<sim::TUpdiFirmware&>(*board.Firmware).Target();
        if (c.Lost != 0) chip.LoseWrites(c.Lost);
        auto* editor = static_cast<TUpdiFusesForm*>(window->UpdiFuseForm);
        TUpdiFuseValues fuses;
        editor->UpdiFusesToRecord(fuses);
        fuses[UpdiLockFuse] = 0x3A;
        // A SYSCFG0 other than the chip's, so that a write it does not keep shows.
        chip.Fuses()[5] = static_cast<std::uint8_t>(fuses[5] ^ 0x01);
        editor->LoadFromRecord(fuses);

        window->Action("ProgramFuses")->trigger();

        EXPECT_TRUE(LastLine().startsWith(c.Status)) << LastLine().toStdString();
        EXPECT_EQ(window->LampName(), c.LockedAfter ? "greenled1.jpg" : "redled1.jpg");
        EXPECT_EQ(chip.Locked(), c.LockedAfter);
    }
}

// A good chip passes the read-back: a megaAVR 0 reads its reserved SYSCFG0 bit 2
// as 1, so the Arduino Nano Every's 0xC9 reads back 0xCD. A lock byte or key meant
// to leave the chip open fails the write where the chip holds one that locks it.
using UpdiReadBackSim = KindRunSim;

TEST_F(UpdiReadBackSim, AGoodChipIsVerifiedAndAnOpenLockItDoesNotHoldFails) {
    const TDeviceOnBus mega0{"MORVEX UPDI", ModeUpdi, "ATmega4809", Updi};
    const TDeviceOnBus dx{"MORVEX UPDI", ModeUpdi, "AVR128DA48", Updi};
    const struct {
        const char* Name;
        TDeviceOnBus Target;
        const TRoute& Route;
        std::uint8_t SysCfg0;  // 0: the editor's
        std::vector<std::uint8_t> HeldLock;  // the chip's lock byte or key; empty: open
        const char* Status;
    } cases[] = {
        {"Nano Every", mega0, FuseRoutes[0], 0xC9, {}, "Fuses: Programmed/Verified- "},
        {"Nano Every F5", mega0, FuseRoutes[2], 0xC9, {}, "Auto Program: Complete ("},
        {"tinyAVR lock 00", Attiny1614, FuseRoutes[0], 0, {0x00}, "Fuses: Verification Failed"},
        {"AVR Dx key", dx, FuseRoutes[0], 0, {0x00, 0xC5, 0xC5, 0x5C}, "Fuses: Verification Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Select(c.Target);
        const TTarget board = ChangeBoard(c.Target, c.Target.Device);
        window->Action("ResetIt")->trigger();
        auto* editor = static_cast<TUpdiFusesForm*>(window->UpdiFuseForm);
        if (c.SysCfg0 != 0) {
            TUpdiFuseValues fuses;
            editor->UpdiFusesToRecord(fuses);
            fuses[5] = c.SysCfg0;
            editor->LoadFromRecord(fuses);
        }
        sim::TUpdiTarget& chip = UpdiChip(*board.Firmware);
        std::vector<std::uint8_t>& lock = chip.LockKey().empty() ? chip.Fuses() : chip.LockKey();
        std::copy(c.HeldLock.begin(), c.HeldLock.end(), lock.end() - static_cast<std::ptrdiff_t>(c.HeldLock.size()));
        const int first = window->StatusList()->count();
        if (c.Route.Command) {
            window->Action(c.Route.Command)->trigger();
        } else {
            Store({c.Route.Item});
            StartRun(false);
        }
        const QStringList lines = LinesFrom(first);
        EXPECT_EQ(lines.filter(c.Status).size(), 1) << lines.join("\n").toStdString();
        EXPECT_EQ(window->LampName(), c.HeldLock.empty() ? "greenled1.jpg" : "redled1.jpg");
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, FuseWriteEvidence, ::testing::ValuesIn(ByteCases()),
                         [](const ::testing::TestParamInfo<TByteCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace telvari::test
