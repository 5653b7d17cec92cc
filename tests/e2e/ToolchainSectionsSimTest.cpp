#include <QAction>
#include <algorithm>
#include <cstdio>
#include <span>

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

// One member of avr-libc's fuse structure: its name, its size in bytes and the
// value a program gives it.
struct TField {
    const char* Name;
    int Size;
    unsigned long Value;
};

// The fuse section of each family as avr-libc's FUSES makes it: the device's
// __fuse_t (classic devices, as many bytes as FUSE_MEMORY_SIZE) or FUSE_t (UPDI
// devices), from avr-libc's io headers (github.com/avrdudes/avr-libc,
// include/avr, commit b6c2bb8):
//   iom328p.h, iom8535.h, iom161.h, iotn10.h: FUSE_MEMORY_SIZE 3, 2, 1, 1
//   iotn1614.h: WDTCFG BODCFG OSCCFG reserved_1[1] TCD0CFG SYSCFG0 SYSCFG1 APPEND BOOTEND
//   iotn1627.h, iom4809.h: WDTCFG BODCFG OSCCFG reserved_1[2] SYSCFG0 SYSCFG1 APPEND BOOTEND
//   ioavr128da28.h, ioavr128db28.h, ioavr64dd32.h, ioavr16ea28.h:
//       WDTCFG BODCFG OSCCFG reserved_1[2] SYSCFG0 SYSCFG1 CODESIZE BOOTSIZE
//   ioavr16eb32.h: the same, then reserved_2[1] and the 16-bit PDICFG
// The values are ones each family's datasheet allows.
struct TFamily {
    const char* Name;
    const char* Kind;
    const char* Device;
    std::vector<TField> Fuses;
};

const std::vector<TField> Classic3 = {{"low", 1, 0xE2}, {"high", 1, 0xD1}, {"extended", 1, 0xFD}};
const std::vector<TField> Classic2 = {{"low", 1, 0xE4}, {"high", 1, 0xC9}};
const std::vector<TField> Classic1 = {{"byte", 1, 0xD9}};
const std::vector<TField> Tiny1 = {{"byte", 1, 0xFB}};

std::vector<TField> DxFuses(unsigned long osccfg, unsigned long syscfg0, unsigned long syscfg1) {
    return {{"WDTCFG", 1, 0x03},         {"BODCFG", 1, 0x20},     {"OSCCFG", 1, osccfg},
            {"reserved_1", 2, 0x0000},   {"SYSCFG0", 1, syscfg0}, {"SYSCFG1", 1, syscfg1},
            {"CODESIZE", 1, 0x02},       {"BOOTSIZE", 1, 0x04}};
}

std::vector<TField> EbFuses() {
    std::vector<TField> fields = DxFuses(0x08, 0xD3, 0x02);
    fields.push_back({"reserved_2", 1, 0xFF});
    fields.push_back({"PDICFG", 2, 0x0003});
    return fields;
}

const TFamily Families[] = {
    {"classic 3 fuses", "MORVEX ISP", "ATmega328", Classic3},
    {"classic 2 fuses", "MORVEX ISP", "ATmega8535", Classic2},
    {"classic 1 fuse", "MORVEX ISP", "ATmega161", Classic1},
    {"TPI 1 fuse", "MORVEX TPI", "ATtiny10", Tiny1},
    {"tinyAVR 1", "MORVEX UPDI", "ATtiny1614",
     {{"WDTCFG", 1, 0x03}, {"BODCFG", 1, 0x20}, {"OSCCFG", 1, 0x01}, {"reserved_1", 1, 0x00}, {"TCD0CFG", 1, 0x01},
      {"SYSCFG0", 1, 0xF7}, {"SYSCFG1", 1, 0x06}, {"APPEND", 1, 0x02}, {"BOOTEND", 1, 0x04}}},
    {"tinyAVR 2", "MORVEX UPDI", "ATtiny1627",
     {{"WDTCFG", 1, 0x03}, {"BODCFG", 1, 0x20}, {"OSCCFG", 1, 0x01}, {"reserved_1", 2, 0x0000}, {"SYSCFG0", 1, 0xF7},
      {"SYSCFG1", 1, 0x06}, {"APPEND", 1, 0x02}, {"BOOTEND", 1, 0x04}}},
    {"megaAVR 0", "MORVEX UPDI", "ATmega4809",
     {{"WDTCFG", 1, 0x03}, {"BODCFG", 1, 0x20}, {"OSCCFG", 1, 0x01}, {"reserved_1", 2, 0x0000}, {"SYSCFG0", 1, 0xC9},
      {"SYSCFG1", 1, 0x06}, {"APPEND", 1, 0x02}, {"BOOTEND", 1, 0x04}}},
    {"AVR DA", "MORVEX UPDI", "AVR128DA28", DxFuses(0x01, 0xC1, 0x02)},
    {"AVR DB", "MORVEX UPDI", "AVR128DB28", DxFuses(0x01, 0xC9, 0x0A)},
    {"AVR DD", "MORVEX UPDI", "AVR64DD32", DxFuses(0x01, 0xD9, 0x0A)},
    {"AVR EA", "MORVEX UPDI", "AVR16EA28", DxFuses(0x08, 0xD9, 0x02)},
    {"AVR EB", "MORVEX UPDI", "AVR16EB32", EbFuses()},
};

void PrintTo(const TFamily& family, std::ostream* os) { *os << family.Name; }

// A lock section: avr-libc's LOCKBITS (lock.h) is an unsigned char on every
// device, so on the AVR Dx and Ex devices it holds the first byte of the 32-bit
// key (LOCKBITS_DEFAULT 0x5CC5C55C, LOCK_KEY_RWLOCK_gc 0xA33A3AA3 in
// ioavr128da28.h); a program may also place the whole key there. tinyAVR and
// megaAVR 0 (iotn1614.h): LOCKBITS_DEFAULT 0xC5, LB_RWLOCK_gc 0x3A. Classic
// devices (lock.h): LB_MODE_3 0xFC.
struct TLock {
    const char* Name;
    const char* Type;
    unsigned long Value;
    bool Locks;
};

const TLock ClassicLocks[] = {{"LB_MODE_3", "unsigned char", 0xFC, true}};
const TLock UpdiLocks[] = {{"LOCKBITS_DEFAULT", "unsigned char", 0xC5, false},
                           {"RWLOCK", "unsigned char", 0x3A, true}};
const TLock KeyLocks[] = {{"LOCKBITS_DEFAULT", "unsigned char", 0x5CC5C55C, false},
                          {"RWLOCK", "unsigned char", 0xA33A3AA3, true},
                          {"no-lock key", "unsigned long", 0x5CC5C55C, false},
                          {"RWLOCK key", "unsigned long", 0xA33A3AA3, true}};

// The fuse bytes the device has, in the order the section holds them.
std::vector<int> SectionBytes(const std::vector<TField>& fields) {
    std::vector<int> bytes;
    for (const TField& field : fields)
        for (int i = 0; i < field.Size; ++i) bytes.push_back(static_cast<int>((field.Value >> (8 * i)) & 0xFF));
    return bytes;
}

std::string Number(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", value);
    return text;
}

// The source of a program with the family's fuse structure and the lock, as
// avr-libc's FUSES and LOCKBITS declare them. The toolchain at hand knows no
// UPDI device, so it is linked for the ATmega328P, whose linker script places
// the sections at the addresses every device's has.
std::string Source(const std::vector<TField>& fields, const TLock& lock) {
    std::string members;
    std::string values;
    for (const TField& field : fields) {
        if (field.Size == 2 && std::string(field.Name) == "PDICFG") {
            members += "unsigned short " + std::string(field.Name) + "; ";
            values += Number(field.Value) + ", ";
        } else if (field.Size > 1) {
            members += "unsigned char " + std::string(field.Name) + "[" + std::to_string(field.Size) + "]; ";
            values += "{0}, ";
        } else {
            members += "unsigned char " + std::string(field.Name) + "; ";
            values += Number(field.Value) + ", ";
        }
    }
    return "struct { " + members + "} __fuse __attribute__((used, section(\".fuse\"))) = {" + values + "};\n" +
           lock.Type + " __lock __attribute__((used, section(\".lock\"))) = (" + lock.Type + ")" +
           Number(lock.Value) + "UL;\n" + AvrIdleMain;
}

// ELF files made by avr-gcc with each family's fuse and lock sections, loaded
// through each route a file takes, then written to the simulated chip by
// Program Fuses (and Program Lockbits on classic kinds): the chip holds the
// file's fuses and is locked exactly when the file says so.
class ToolchainSectionsSim : public ElfWindowSim, public ::testing::WithParamInterface<TFamily> {
protected:
    const TFamily& Family() const { return GetParam(); }
    bool Updi() const { return Family().Kind == std::string("MORVEX UPDI"); }
    bool Tpi() const { return Family().Kind == std::string("MORVEX TPI"); }

    // The window starts on the ATmega328 it keeps; for any other device a fresh
    // target of it, with the window changed to it.
    void Attach() {
        if (window->Project->Device->Name != Family().Device) ChangeDevice();
        if (HasFailure()) return;
        factory_ = Fuses();
    }
    void ChangeDevice() {
        const TFamily& family = Family();
        if (Updi()) {
            updi_ = ChangeTo<sim::TUpdiFirmware, sim::UpdiTargetSpecFromDevice>(family.Kind, ModeUpdi, family.Device);
        } else if (Tpi()) {
            tpi_ = ChangeTo<sim::TTpiFirmware, sim::TpiTargetSpecFromDevice>(family.Kind, ModeTpi, family.Device);
        } else {
            firmware = ChangeTo<sim::TIspFirmware, sim::TargetSpecFromDevice>(family.Kind, ModeIsp, family.Device);
        }
    }

    std::span<const TLock> Locks() const {
        if (!Updi()) return ClassicLocks;
        if (DeviceList().FindByName(Family().Device)->HasFeature(ModeUpdi, 35)) return KeyLocks;
        return UpdiLocks;
    }

    // The chip's fuses: FUSE0 to FUSE8 of a UPDI device, the classic fuses the
    // section holds.
    std::vector<int> Fuses() {
        const std::size_t count = std::min<std::size_t>(SectionBytes(Family().Fuses).size(), 9);
        if (updi_) return {updi_->Target().Fuses().begin(), updi_->Target().Fuses().begin() + static_cast<long>(count)};
        if (tpi_) return {tpi_->Target().Configuration()};
        sim::TAvrTarget& target = firmware->Target();
        const int all[] = {target.LowFuse(), target.HighFuse(), target.ExtFuse()};
        return {all, all + count};
    }
    bool Locked() {
        if (updi_) return updi_->Target().Locked();
        return (tpi_ ? tpi_->Target().LockByte() : firmware->Target().LockByte()) != 0xFF;
    }

    // The chip as it left the factory, and the editor with the chip's values.
    void Reset() {
        if (updi_) {
            updi_->Target().ChipErase();
            std::copy(factory_.begin(), factory_.end(), updi_->Target().Fuses().begin());
            qobject_cast<TUpdiFusesForm*>(window->UpdiFuseForm)->LoadDefaults();
            return;
        }
        if (tpi_) {
            tpi_->Target().LockByte() = 0xFF;
            tpi_->Target().Configuration() = static_cast<std::uint8_t>(factory_[0]);
        } else {
            sim::TAvrTarget& target = firmware->Target();
            target.LockByte() = 0xFF;
            std::uint8_t* const fuses[] = {&target.LowFuse(), &target.HighFuse(), &target.ExtFuse()};
            for (std::size_t i = 0; i < factory_.size(); ++i) *fuses[i] = static_cast<std::uint8_t>(factory_[i]);
        }
        auto& form = *qobject_cast<TClassicFuseForm*>(window->FuseForm);
        const auto bits = [&](std::size_t i) { return ByteToBinStr(static_cast<std::uint8_t>(factory_[i])); };
        SetFormLowFuseBits(form, bits(0));
        if (factory_.size() > 1) SetFormHighFuseBits(form, bits(1));
        if (factory_.size() > 2) SetFormExtFuseBits(form, bits(2));
        SetFormLockBits(form, "11111111", "");
        form.myClick();
    }

    void Load(const std::string& file) {
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
        window->Action("LoadElf")->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    }
    void Program(bool locks) {
        window->Action("ProgramFuses")->trigger();
        if (!Updi()) {
            ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
            window->Action("ProgramLockbits")->trigger();
        }
        if (!locks) {
            ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        }
    }

    std::shared_ptr<sim::TUpdiFirmware> updi_;
    std::shared_ptr<sim::TTpiFirmware> tpi_;
    std::vector<int> factory_;
};

TEST_P(ToolchainSectionsSim, EveryLockAndFuseSectionLoadsAsItSays) {
    if (!HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    Attach();
    if (HasFailure()) return;
    std::vector<int> expected = SectionBytes(Family().Fuses);
    // This program writes FUSE0 to FUSE8 of a UPDI device.
    expected.resize(std::min<std::size_t>(expected.size(), 9));
    for (const TLock& lock : Locks()) {
        const std::string name = lock.Name;
        // Every device's linker script gives the fuse and lock regions the length of
        // its fuse and lock memories: 16 and 4 bytes on the AVR Dx and Ex.
        const std::string elf =
            BuildAvrElf(dir, name + ".elf", Source(Family().Fuses, lock), "atmega328p",
                        {"-Wl,--defsym=__FUSE_REGION_LENGTH__=16", "-Wl,--defsym=__LOCK_REGION_LENGTH__=4"});
        ASSERT_FALSE(elf.empty());
        const std::string hex = AvrElfToHex(elf, dir.File(name + ".hex"));
        ASSERT_FALSE(hex.empty());
        const std::string saved = dir.File(name + " saved.hex");
        const struct {
            const char* Name;
            std::string File;
        } routes[] = {{"ELF file", elf}, {"combined file from the ELF", hex}, {"combined file saved", saved}};
        for (const auto& route : routes) {
            SCOPED_TRACE(std::string(lock.Name) + " (" + lock.Type + "), " + route.Name);
            Reset();
            if (route.File == saved) {
                Load(elf);
                prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(saved));
                window->Action("SaveAll")->trigger();
                ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
                Reset();
            }
            Load(route.File);
            if (HasFatalFailure()) return;
            Program(lock.Locks);
            if (HasFatalFailure()) return;
            EXPECT_EQ(Fuses(), expected);
            EXPECT_EQ(Locked(), lock.Locks);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ToolchainSectionsSim, ::testing::ValuesIn(Families),
                         TNameFromParam());

}  // namespace
}  // namespace telvari::test
