#include <QAction>
#include <QByteArray>
#include <algorithm>
#include <functional>

#include "core/Device.h"
#include "core/TextHelpers.h"
#include "core/UpdiFuseValues.h"
#include "e2e/WindowSimFixture.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/tpi/TpiTargets.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"
#include "ui/commands/AvrToolchain.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;
using TBytes = std::vector<int>;

std::string Hex(int value) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// The bytes of a combined file's fuse and lock sections in file order: the fuses
// the device has (classic: low, high, extended; UPDI: FUSE0 to FUSE8), then the
// lock, which comes last also because a UPDI lock of 0xFF locks the chip.
struct TLayout {
    const char* Name;
    const char* Kind;
    const char* Device;
    // The device for avr-gcc; empty where the toolchain has none.
    const char* Mmcu;
    std::vector<const char*> Positions;
    // Two sets of editor bytes that differ at every position and hold 0xFF only
    // in the classic lock, which locks nothing.
    TBytes Saved;
    TBytes Other;
    // Positions the editor cannot show as 0xFF: SPIEN stays programmed, a fixed
    // bit keeps its value, a UPDI byte keeps only the bits its controls stand for.
    std::vector<const char*> NeverErased = {};
    // The position whose 0xFF takes the UPDI pin away: Program Fuses asks first.
    const char* LeavesNoUpdiPin = "";
};

const TLayout Layouts[] = {
    {"classic, 1 fuse", "MORVEX ISP", "ATmega161", "atmega161", {"low", "lock"}, {0xDA, 0xFF}, {0xD9, 0xFC}, {"low"}},
    // The toolchain at hand places this device's fuse in the Flash.
    {"classic, 1 fuse, TPI", "MORVEX TPI", "ATtiny10", "", {"low", "lock"}, {0xFD, 0xFF}, {0xFB, 0xFC}},
    {"classic, 2 fuses", "MORVEX ISP", "ATmega8535", "atmega8535", {"low", "high", "lock"},
     {0xE1, 0xD9, 0xFF}, {0xE4, 0xC9, 0xFC}, {"high"}},
    {"classic, 3 fuses", "MORVEX ISP", "ATmega328", "atmega328p", {"low", "high", "ext", "lock"},
     {0xE2, 0xD9, 0xFE, 0xFF}, {0x62, 0xDA, 0xFD, 0xFC}, {"high"}},
    {"UPDI tinyAVR", "MORVEX UPDI", "ATtiny1614", "",
     {"FUSE0", "FUSE1", "FUSE2", "FUSE3", "FUSE4", "FUSE5", "FUSE6", "FUSE7", "FUSE8", "lock"},
     {0x00, 0x00, 0x02, 0x00, 0x00, 0xF6, 0x07, 0x00, 0x00, 0xC5},
     {0x03, 0x20, 0x01, 0x01, 0x01, 0xF7, 0x06, 0x02, 0x04, 0x3A},
     {"FUSE0", "FUSE1", "FUSE2", "FUSE6"}, "FUSE5"},
    {"UPDI AVR Dx, lock repeated", "MORVEX UPDI", "AVR128DA32", "",
     {"FUSE0", "FUSE1", "FUSE2", "FUSE3", "FUSE4", "FUSE5", "FUSE6", "FUSE7", "FUSE8", "lock"},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x01, 0x00, 0x00, 0xC5},
     {0x03, 0x20, 0x01, 0x01, 0x01, 0xC1, 0x02, 0x02, 0x04, 0x3A},
     {"FUSE0", "FUSE1", "FUSE2", "FUSE5", "FUSE6"}},
};

void PrintTo(const TLayout& layout, std::ostream* os) { *os << layout.Name; }

// A combined file saved from the editor, with the editor changed afterwards and
// the file loaded again, on the window with the simulated programmer of the
// layout's kind.
class CombinedFusesSim : public ElfWindowSim, public ::testing::WithParamInterface<TLayout> {
protected:
    const TLayout& Layout() const { return GetParam(); }
    bool Updi() const { return Layout().Kind == std::string("MORVEX UPDI"); }

    // A fresh target of the layout's device, with the window changed to it.
    void Attach() {
        if (window->Project->Device->Name == Layout().Device) return;
        if (Updi()) {
            updi_ = ChangeTo<sim::TUpdiFirmware, sim::UpdiTargetSpecFromDevice>(Layout().Kind, ModeUpdi, Layout().Device);
        } else if (Layout().Kind == std::string("MORVEX TPI")) {
            tpi_ = ChangeTo<sim::TTpiFirmware, sim::TpiTargetSpecFromDevice>(Layout().Kind, ModeTpi, Layout().Device);
        } else {
            firmware = ChangeTo<sim::TIspFirmware, sim::TargetSpecFromDevice>(Layout().Kind, ModeIsp, Layout().Device);
        }
    }

    TClassicFuseForm& Classic() const { return *qobject_cast<TClassicFuseForm*>(window->FuseForm); }
    TUpdiFusesForm& UpdiForm() const { return *qobject_cast<TUpdiFusesForm*>(window->UpdiFuseForm); }
    bool Has(const char* position) const {
        for (const char* p : Layout().Positions)
            if (p == std::string(position)) return true;
        return false;
    }

    TBytes EditorBytes() const {
        TBytes bytes;
        if (Updi()) {
            for (std::size_t i = 0; i < 9; ++i) bytes.push_back(HexPairToByte(UpdiForm().FuseText(i)));
            bytes.push_back(HexPairToByte(UpdiForm().FuseText(UpdiLockFuse)));
            return bytes;
        }
        if (Has("low")) bytes.push_back(BinStrToByte(Classic().GetLowFuse()));
        if (Has("high")) bytes.push_back(BinStrToByte(Classic().GetHighFuse()));
        if (Has("ext")) bytes.push_back(BinStrToByte(Classic().GetExtFuse()));
        bytes.push_back(Classic().GetLockByte());
        return bytes;
    }
    // As the operator sets them: the controls, and with them the bytes they stand for.
    void SetEditor(const TBytes& bytes) {
        if (Updi()) {
            for (std::size_t i = 0; i < 9; ++i) UpdiForm().SetFuseText(i, Hex(bytes[i]));
            UpdiForm().SetFuseText(UpdiLockFuse, Hex(bytes.back()));
            UpdiForm().RefreshControls();
            return;
        }
        std::size_t at = 0;
        const auto bits = [&] { return ByteToBinStr(static_cast<std::uint8_t>(bytes[at++])); };
        if (Has("low")) SetFormLowFuseBits(Classic(), bits());
        if (Has("high")) SetFormHighFuseBits(Classic(), bits());
        if (Has("ext")) SetFormExtFuseBits(Classic(), bits());
        SetFormLockBits(Classic(), bits(), "");
        Classic().myClick();
    }

    // What the chip holds at the same positions.
    TBytes TargetBytes() {
        if (updi_) {
            TBytes bytes(updi_->Target().Fuses().begin(), updi_->Target().Fuses().begin() + 9);
            bytes.push_back(updi_->Target().Locked() ? 1 : 0);
            return bytes;
        }
        if (tpi_) return {tpi_->Target().Configuration(), tpi_->Target().LockByte()};
        sim::TAvrTarget& target = firmware->Target();
        TBytes bytes;
        if (Has("low")) bytes.push_back(target.LowFuse());
        if (Has("high")) bytes.push_back(target.HighFuse());
        if (Has("ext")) bytes.push_back(target.ExtFuse());
        bytes.push_back(target.LockByte());
        return bytes;
    }
    // Fuse bytes other than the editor's, for Program Fuses to overwrite; the lock
    // stays open, or the fuses could not be written.
    void SpoilTargetFuses(const TBytes& other) {
        if (updi_) {
            for (std::size_t i = 0; i < 9; ++i) updi_->Target().Fuses()[i] = static_cast<std::uint8_t>(other[i]);
            return;
        }
        if (tpi_) {
            tpi_->Target().Configuration() = static_cast<std::uint8_t>(other[0]);
            return;
        }
        std::size_t at = 0;
        sim::TAvrTarget& target = firmware->Target();
        if (Has("low")) target.LowFuse() = static_cast<std::uint8_t>(other[at++]);
        if (Has("high")) target.HighFuse() = static_cast<std::uint8_t>(other[at++]);
        if (Has("ext")) target.ExtFuse() = static_cast<std::uint8_t>(other[at++]);
    }
    // The editor's bytes as the file brings them back: the lock key of an AVR Dx
    // chip comes back as the lock byte the editor writes for it.
    TBytes AsLoaded(TBytes bytes) const {
        if (Updi() && DeviceList().FindByName(Layout().Device)->HasFeature(ModeUpdi, 35)) {
            const bool open = bytes.back() == UpdiUnlocked || bytes.back() == UpdiUnlockedAlt;
            bytes.back() = open ? DxNoLockKey[DxKeyLockByte] : DxLockKey[DxKeyLockByte];
        }
        return bytes;
    }
    // The target as the editor's bytes would leave it: the lock of a UPDI chip
    // is read as locked or not.
    TBytes Programmed(TBytes bytes) const {
        if (Updi()) bytes.back() = bytes.back() != UpdiUnlocked && bytes.back() != UpdiUnlockedAlt ? 1 : 0;
        return bytes;
    }
    void ProgramFuses() {
        window->Action("ProgramFuses")->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        if (Updi()) return;
        window->Action("ProgramLockbits")->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    }

    void Save(const std::string& file) {
        prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(file));
        window->Action("SaveAll")->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    }
    void Load(const std::string& file) {
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
        window->Action("LoadElf")->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    }

    // The lines after the fuse and lock markers up to the next marker.
    static std::vector<std::string> FuseAndLockSections(const std::string& file) {
        std::vector<std::string> lines;
        bool in = false;
        for (const QByteArray& line : QByteArray::fromStdString(ReadBytes(file)).split('\n')) {
            const std::string text = line.trimmed().toStdString();
            if (text.rfind(":02000004", 0) == 0 || text == ":00000001FF")
                in = text == ":02000004008278" || text == ":02000004008377";
            if (in) lines.push_back(text);
        }
        return lines;
    }
    // The same bytes as the AVR toolchain writes them from avr/fuse.h and avr/lock.h.
    std::string ToolchainFile(const TBytes& bytes, const std::string& name) {
        static const char* const fields[] = {".low", ".high", ".extended"};
        std::string fuses;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            fuses += std::string(bytes.size() == 2 ? ".byte" : fields[i]) + " = " + std::to_string(bytes[i]) + ", ";
        const std::string source = "#include <avr/io.h>\n#include <avr/fuse.h>\n#include <avr/lock.h>\n"
                                   "FUSES = {" + fuses + "};\nLOCKBITS = " + std::to_string(bytes.back()) + ";\n" +
                                   AvrIdleMain;
        const std::string elf = BuildAvrElf(dir, name + ".elf", source, Layout().Mmcu);
        return elf.empty() ? std::string() : AvrElfToHex(elf, dir.File(name + ".hex"));
    }

    std::shared_ptr<sim::TUpdiFirmware> updi_;
    std::shared_ptr<sim::TTpiFirmware> tpi_;
};

// Each position of the sections in turn holds 0xFF, the value earlier versions
// left out of the file. The file saved, the editor changed to other bytes and
// the file loaded again: the editor shows what was saved, and Program Fuses (with
// Program Lockbits on classic kinds) leaves the chip as the saved editor would.
TEST_P(CombinedFusesSim, EveryByteSavedComesBackAndReachesTheChip) {
    const TLayout& layout = Layout();
    ASSERT_EQ(layout.Saved.size(), layout.Positions.size());
    Attach();
    if (HasFailure()) return;
    SetEditor(layout.Other);
    ASSERT_EQ(EditorBytes(), layout.Other) << "the editor changes the other bytes";
    for (std::size_t p = 0; p < layout.Positions.size(); ++p) {
        SCOPED_TRACE(std::string("0xFF at ") + layout.Positions[p]);
        TBytes saved = layout.Saved;
        saved[p] = 0xFF;
        SetEditor(saved);
        const TBytes shown = EditorBytes();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (i != p) {
                ASSERT_EQ(shown[i], saved[i]) << layout.Positions[i];
            }
        }
        const bool neverErased = std::ranges::any_of(
            layout.NeverErased, [&](const char* position) { return position == std::string(layout.Positions[p]); });
        ASSERT_EQ(shown[p] == 0xFF, !neverErased) << "the editor shows " << shown[p];
        const std::string file = dir.File(std::string("saved ") + layout.Positions[p] + ".hex");
        Save(file);

        if (*layout.Mmcu && HaveAvrToolchain()) {
            const std::string toolchain = ToolchainFile(shown, std::string("toolchain ") + layout.Positions[p]);
            ASSERT_FALSE(toolchain.empty());
            EXPECT_EQ(FuseAndLockSections(file), FuseAndLockSections(toolchain));
            SetEditor(layout.Other);
            Load(toolchain);
            EXPECT_EQ(EditorBytes(), shown) << "from the toolchain's file";
        }

        SetEditor(layout.Other);
        Load(file);
        EXPECT_EQ(EditorBytes(), AsLoaded(shown));
        SpoilTargetFuses(layout.Other);
        if (layout.LeavesNoUpdiPin == std::string(layout.Positions[p])) prompter.Expect(TKind::YesNo, true);
        ProgramFuses();
        EXPECT_EQ(TargetBytes(), Programmed(shown));
    }
}

// A peer that programs a combined file writes the lock section into the chip's
// lock as it stands: a lock byte, or on the AVR Dx devices the four bytes of the
// key, where any key but the open one locks the chip.
class CombinedLockSim : public CombinedFusesSim {};

TEST_P(CombinedLockSim, LockSectionAsAPeerWritesItLeavesTheChipAsTheEditorSaid) {
    Attach();
    if (HasFailure()) return;
    sim::TUpdiTarget& target = updi_->Target();
    const bool key = target.Spec().LockKeyBase != 0;
    struct TLockCase {
        const char* Editor;
        bool Locked;
        std::vector<std::string> Section;
    };
    const TLockCase cases[] = {
        {"C5", false, {":02000004008377", key ? ":040000005CC5C55CBA" : ":01000000C53A"}},
        {"5C", false, {":02000004008377", key ? ":040000005CC5C55CBA" : ":010000005CA3"}},
        {"3A", true, {":02000004008377", key ? ":04000000A33A3AA342" : ":010000003AC5"}},
    };
    for (const TLockCase& c : cases) {
        SCOPED_TRACE(c.Editor);
        UpdiForm().SetFuseText(UpdiLockFuse, c.Editor);
        UpdiForm().ShowLockBits();
        const std::string file = dir.File(std::string("lock ") + c.Editor + ".hex");
        Save(file);
        std::vector<std::string> sections = FuseAndLockSections(file);
        sections.erase(sections.begin(), std::find(sections.begin(), sections.end(), ":02000004008377"));
        ASSERT_EQ(sections, c.Section);

        target.ChipErase();
        std::vector<std::uint8_t> bytes;
        for (std::size_t at = 9; at + 2 < c.Section[1].size(); at += 2)
            bytes.push_back(HexPairToByte(c.Section[1].substr(at, 2)));
        ASSERT_TRUE(target.WriteFuses(key ? target.Spec().LockKeyBase : target.Spec().FuseBase + UpdiLockFuse, bytes));
        EXPECT_EQ(target.Locked(), c.Locked);

        // The program reads its own file back to the lock byte the editor writes.
        UpdiForm().SetFuseText(UpdiLockFuse, "FF");
        Load(file);
        EXPECT_EQ(UpdiForm().FuseText(UpdiLockFuse), c.Locked ? "3A" : "C5");
    }
}

INSTANTIATE_TEST_SUITE_P(UpdiLayouts, CombinedLockSim, ::testing::Values(Layouts[4], Layouts[5]),
                         [](const ::testing::TestParamInfo<TLayout>& info) {
                             return std::string(info.param.Device);
                         });

INSTANTIATE_TEST_SUITE_P(Layouts, CombinedFusesSim, ::testing::ValuesIn(Layouts),
                         TNameFromParam());

}  // namespace
}  // namespace telvari::test
