#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/AvrLibcFuses.h"
#include "core/Device.h"
#include "core/TextHelpers.h"
#include "programmers/timing/Clock.h"
#include "sim/isp/IspTargets.h"
#include "sim/target/AvrTarget.h"

// Every classic and TPI device's fuse and lock bytes against the chip: the bits a
// write names, the bits the chip reads back, and the bits the read-back after a
// write compares. The chip keeps and reads its bits as its datasheet, avrdude.conf
// and avr-libc have them (sim/target/ChipFuses), never as the device table's
// layouts have them.

namespace telvari::sim {
namespace {

struct TByteKind {
    TFuseSlot Slot;
    char Name;
    // The feature element under which the program writes the byte.
    unsigned Feature;
};
constexpr TByteKind Bytes[] = {
    {TFuseSlot::Low, 'L', 2}, {TFuseSlot::High, 'H', 11}, {TFuseSlot::Ext, 'E', 9}, {TFuseSlot::Lock, 'K', 4}};

const TFuseOptions* ByteOf(const TDeviceOptions& record, TFuseSlot slot) {
    switch (slot) {
        case TFuseSlot::Low: return record.LowFuse ? &*record.LowFuse : nullptr;
        case TFuseSlot::High: return record.HighFuse ? &*record.HighFuse : nullptr;
        case TFuseSlot::Ext: return record.ExtFuse ? &*record.ExtFuse : nullptr;
        case TFuseSlot::Lock: break;
    }
    return record.LockBits ? &*record.LockBits : nullptr;
}

// A chip of the device in programming mode, whose fuse and lock bytes are written
// as a programming interface writes them and read through the read instruction.
class TChip {
public:
    explicit TChip(const TDevice& device) : target_(TargetSpecFromDevice(device)) {
        target_.SetReset(true);
        Exchange({0xAC, 0x53, 0x00, 0x00});
    }

    std::uint8_t ReadAfterWrite(TFuseSlot slot, const std::string& readCommand, std::uint8_t value) {
        // As a chip erase leaves it: lock bits can only be programmed further.
        target_.LockByte() = 0xFF;
        target_.WriteFuseByte(slot, value);
        std::array<std::uint8_t, 4> read{};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string pair = readCommand.substr(2 * i, 2);
            read[i] = pair == "XX" ? 0xFF : pair == "??" ? 0x00 : HexPairToByte(pair);
        }
        return Exchange(read);
    }

private:
    std::uint8_t Exchange(const std::array<std::uint8_t, 4>& frame) {
        std::uint8_t out = 0;
        for (std::uint8_t byte : frame) out = target_.Transfer(byte, 1'000'000);
        return out;
    }

    TAvrTarget target_;
};

// One byte of one device: the bits the write layout names, those the chip reads
// back, and those a read-back compares.
struct TByteBits {
    std::uint8_t Written = 0;
    std::uint8_t ReadBack = 0;
    std::uint8_t Compared = 0;
    bool operator<(const TByteBits& o) const {
        return std::tie(Written, ReadBack, Compared) < std::tie(o.Written, o.ReadBack, o.Compared);
    }
};

struct TMeasured {
    TByteBits Bits;
    // Written values a good chip reads back and the read-back still calls failed.
    std::vector<std::uint8_t> FalseFailures;
};

TMeasured Measure(TChip& chip, TFuseSlot slot, const TFuseOptions& fuse) {
    TMeasured m;
    std::uint8_t fixed = 0;
    for (std::size_t pos = 0; pos < 8; ++pos) {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> pos);
        if (fuse.WriteLayout[pos] == '1') fixed |= bit;
        else if (fuse.WriteLayout[pos] != '0') m.Bits.Written |= bit;
    }
    const auto read = [&](std::uint8_t value) { return chip.ReadAfterWrite(slot, fuse.ReadCommand, value); };
    const std::uint8_t unprogrammed = fixed | m.Bits.Written;
    const std::uint8_t readUnprogrammed = read(unprogrammed);
    for (unsigned p = 0; p < 8; ++p) {
        const std::uint8_t programmed = unprogrammed ^ static_cast<std::uint8_t>(1u << p);
        if (read(programmed) != readUnprogrammed) m.Bits.ReadBack |= static_cast<std::uint8_t>(1u << p);
        // A chip that did not take the write still reads as before it.
        if ((m.Bits.Written >> p & 1) && !fuse.ReadBackHolds(programmed, readUnprogrammed))
            m.Bits.Compared |= static_cast<std::uint8_t>(1u << p);
    }
    for (unsigned v = 0; v < 256; ++v) {
        const std::uint8_t written = fixed | (static_cast<std::uint8_t>(v) & m.Bits.Written);
        if ((v & ~m.Bits.Written) == 0 && !fuse.ReadBackHolds(written, read(written)))
            m.FalseFailures.push_back(written);
    }
    return m;
}

// Every device byte the program writes, with what was measured.
std::map<std::pair<std::string, char>, TMeasured> MeasureAll() {
    TVirtualClock clock;
    SetClock(&clock);
    std::map<std::pair<std::string, char>, TMeasured> all;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        const TDeviceOptions& record = device.Options.back();
        if (record.ModeMask == 0 || (record.ModeMask & ModeUpdi) != 0) continue;
        TChip chip(device);
        for (const TByteKind& kind : Bytes) {
            const TFuseOptions* fuse = ByteOf(record, kind.Slot);
            if (fuse == nullptr || !record.Features.Contains(kind.Feature)) continue;
            all[{device.Name, kind.Name}] = Measure(chip, kind.Slot, *fuse);
        }
    }
    SetClock(nullptr);
    return all;
}

const std::map<std::pair<std::string, char>, TMeasured>& Measured() {
    static const auto all = MeasureAll();
    return all;
}

TEST(FuseReadBackTable, AGoodChipPassesAndEveryBitItReadsBackIsCompared) {
    int bytes = 0;
    for (const auto& [at, m] : Measured()) {
        SCOPED_TRACE(at.first + " " + at.second);
        EXPECT_EQ(m.FalseFailures, std::vector<std::uint8_t>{});
        EXPECT_EQ(m.Bits.Compared, m.Bits.Written & m.Bits.ReadBack)
            << "written " << ByteToBinStr(m.Bits.Written) << " read back " << ByteToBinStr(m.Bits.ReadBack)
            << " compared " << ByteToBinStr(m.Bits.Compared);
        ++bytes;
    }
    EXPECT_EQ(bytes, 363);
}

// The chips' bits against avr-libc's io headers: every fuse bit a header names and
// every lock bit it says exists reads back.
TEST(FuseReadBackTable, TheChipsReadBackTheBitsAvrLibcNames) {
    const std::map<std::string, std::string> headers = test::HeadersByMcu();
    // device and byte: avr-libc's bits that the chip does not read back, and why.
    const std::map<std::string, std::uint8_t> notReadBack = {
        // avr-libc numbers these fuse bytes otherwise (SPIEN and FSTRT of the AT90S8535
        // in bits 1 and 2; the ATmega103 with the bits of a later chip).
        {"AT90S8535 L", 0x06}, {"ATmega103 L", 0xD4},
        // The oldest chips take their lock bits in bits 2 and 1 of the write
        // instruction; avr-libc numbers them from bit 0.
        {"AT90S2323 K", 0x01}, {"AT90S2343 K", 0x01}, {"AT90S4433 K", 0x01}, {"AT90S8535 K", 0x01},
        {"ATmega103 K", 0x01}, {"ATtiny12 K", 0x01}, {"ATtiny15 K", 0x01}, {"ATtiny22 K", 0x01},
        // No serial instruction reads these lock bits.
        {"AT90S1200 K", 0x03}, {"AT90S2313 K", 0x03}, {"AT90S4414 K", 0x03}, {"AT90S8515 K", 0x03},
        {"BRIMOT8515 K", 0x03}};
    std::map<std::string, std::uint8_t> missing;
    int checked = 0;
    for (const auto& [at, m] : Measured()) {
        const auto header = headers.find(test::McuOf(at.first));
        if (header == headers.end()) continue;
        std::uint8_t named = 0;
        if (at.second == 'K') {
            named = test::ParseLockBits(header->second);
        } else {
            const test::TLibcFuses fuses = test::ParseFuses(header->second);
            const auto fuse = fuses.find(at.second);
            if (fuse == fuses.end()) continue;
            for (const auto& [bit, name] : fuse->second.BitNames) named |= static_cast<std::uint8_t>(1u << bit);
        }
        if ((named & ~m.Bits.ReadBack) != 0)
            missing[at.first + " " + at.second] = static_cast<std::uint8_t>(named & ~m.Bits.ReadBack);
        ++checked;
    }
    EXPECT_EQ(missing, notReadBack);
    EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace telvari::sim
