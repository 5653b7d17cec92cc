#include "sim/target/AvrTarget.h"

#include <algorithm>
#include <utility>

#include "core/TextHelpers.h"
#include "programmers/timing/Clock.h"

namespace telvari::sim {

namespace {

// One byte of an instruction pattern: the value's place, a don't-care byte, or a fixed byte.
enum class PatternByte { Value, DontCare, Fixed };

PatternByte Kind(const std::string& pattern, int i, std::uint8_t& fixed) {
    if (pattern.size() < 8) return PatternByte::DontCare;
    const std::string pair = pattern.substr(2 * i, 2);
    if (pair == "??") return PatternByte::Value;
    if (pair == "XX" || pair == "xx") return PatternByte::DontCare;
    fixed = HexPairToByte(pair);
    return PatternByte::Fixed;
}

// A byte as the chip holds it: the bits a write does not reach read as 1.
std::uint8_t Held(const TTargetFuse& fuse, std::uint8_t value) {
    return static_cast<std::uint8_t>(value | ~fuse.Kept);
}

// Whether the fixed '0' and '1' bits of a layout agree with a value.
bool LayoutFits(const std::string& layout, std::uint8_t value) {
    for (std::size_t pos = 0; pos < layout.size() && pos < 8; ++pos) {
        const unsigned bit = static_cast<unsigned>(7 - pos);
        if (layout[pos] == '0' && BitIsSet(bit, value)) return false;
        if (layout[pos] == '1' && !BitIsSet(bit, value)) return false;
    }
    return true;
}

}  // namespace

TAvrTarget::TAvrTarget(TAvrTargetSpec spec) : spec_(std::move(spec)) {
    flash_.assign(spec_.FlashSize, 0xFF);
    eeprom_.assign(spec_.EepromSize, 0xFF);
    pageBuffer_.assign(std::max<std::uint32_t>(spec_.FlashPageSize, 1), 0xFF);
    eepromBuffer_.assign(std::max<std::uint32_t>(spec_.EepromPageSize, 1), 0xFF);
    eepromLoaded_.assign(eepromBuffer_.size(), false);
    for (int slot = 0; slot < 4; ++slot) fuses_[slot] = Held(FuseSpec(slot), FuseSpec(slot).Default);
}

void TAvrTarget::SetReset(bool low) {
    if (resetLow_ != low) index_ = 0;
    resetLow_ = low;
    if (!low) {
        progEnabled_ = false;
        extendedAddress_ = 0;
    }
}

void TAvrTarget::PowerLost() {
    progEnabled_ = false;
    index_ = 0;
    garbled_ = false;
    dataOut_ = 0xFF;
    extendedAddress_ = 0;
    busyUntil_ = 0;
    std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFF);
    std::fill(eepromBuffer_.begin(), eepromBuffer_.end(), 0xFF);
    std::fill(eepromLoaded_.begin(), eepromLoaded_.end(), false);
}

void TAvrTarget::Lock() {
    const std::string& layout = spec_.LockBits.WriteLayout;
    for (char letter : {'T', 'U'}) {
        const auto pos = layout.find(letter);
        if (pos != std::string::npos && pos < 8) fuses_[3] = ClearBit(fuses_[3], static_cast<unsigned>(7 - pos));
    }
}

std::uint8_t TAvrTarget::Transfer(std::uint8_t in, std::uint32_t sckHz) {
    const std::uint8_t out = NextOut(sckHz);
    if (absent_ || !resetLow_) return out;
    if (index_ == 0) garbled_ = TooFast(sckHz);
    frame_[index_] = in;
    if (index_ == 2) Decode();
    if (++index_ == 4) {
        index_ = 0;
        if (!garbled_) Execute();
    }
    return out;
}

std::uint8_t TAvrTarget::FrameOut() const {
    // Until programming is enabled only the enable instruction is echoed, so a
    // part out of step with the host never answers anything that looks like it.
    const bool first = spec_.EchoesEnable && (progEnabled_ || frame_[0] == 0xAC);
    const bool second = first && (progEnabled_ || frame_[1] == 0x53);
    switch (index_) {
        case 1: return first ? frame_[0] : 0x00;
        case 2: return second ? frame_[1] : 0x00;
        case 3: return dataOut_;
        default: return 0x00;
    }
}

bool TAvrTarget::TooFast(std::uint32_t sckHz) const { return maxSckHz_ != 0 && sckHz > maxSckHz_; }

std::uint8_t TAvrTarget::NextOut(std::uint32_t sckHz) const {
    // Nobody drives MISO: the pull-up reads as ones.
    if (absent_ || !resetLow_) return 0xFF;
    const bool garbled = index_ == 0 ? TooFast(sckHz) : garbled_;
    return garbled ? 0xFF : FrameOut();
}

bool TAvrTarget::Busy() const { return Clock().NowMicroseconds() < busyUntil_; }

void TAvrTarget::StartBusy(int ms) { busyUntil_ = Clock().NowMicroseconds() + std::int64_t{ms} * 1000; }

bool TAvrTarget::LockBitProgrammed(char letter) const {
    const std::string& layout = spec_.LockBits.WriteLayout;
    const auto pos = layout.find(letter);
    if (!spec_.LockBits.Present || pos == std::string::npos || pos >= 8) return false;
    return !BitIsSet(static_cast<unsigned>(7 - pos), fuses_[3]);
}

bool TAvrTarget::WritesLocked() const { return LockBitProgrammed('T'); }

bool TAvrTarget::ReadsLocked() const { return LockBitProgrammed('T') && LockBitProgrammed('U'); }

std::uint32_t TAvrTarget::FlashByteAddress(std::uint8_t high, std::uint8_t low, bool highByte) const {
    const std::uint32_t word = (std::uint32_t{extendedAddress_} << 16) | (std::uint32_t{high} << 8) | low;
    return word * 2 + (highByte ? 1 : 0);
}

const TTargetFuse& TAvrTarget::FuseSpec(int slot) const {
    switch (static_cast<TFuseSlot>(slot)) {
        case TFuseSlot::Low: return spec_.LowFuse;
        case TFuseSlot::High: return spec_.HighFuse;
        case TFuseSlot::Ext: return spec_.ExtFuse;
        case TFuseSlot::Lock: break;
    }
    return spec_.LockBits;
}

bool TAvrTarget::MatchWrite(int slot, std::uint8_t& value) const {
    const TTargetFuse& fuse = FuseSpec(slot);
    if (!fuse.Present) return false;
    bool hasValue = false;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t fixed = 0;
        switch (Kind(fuse.WriteCommand, i, fixed)) {
            case PatternByte::Value:
                value = frame_[i];
                hasValue = true;
                break;
            case PatternByte::DontCare:
                break;
            case PatternByte::Fixed:
                if (frame_[i] != fixed) return false;
                break;
        }
    }
    return hasValue;
}

bool TAvrTarget::MatchRead(int slot) const {
    const TTargetFuse& fuse = FuseSpec(slot);
    if (!fuse.Present) return false;
    for (int i = 0; i < 3; ++i) {
        std::uint8_t fixed = 0;
        if (Kind(fuse.ReadCommand, i, fixed) == PatternByte::Fixed && frame_[i] != fixed) return false;
    }
    return fuse.ReadCommand.size() >= 8;
}

void TAvrTarget::WriteFuseByte(TFuseSlot slot, std::uint8_t value) {
    const auto index = static_cast<std::size_t>(slot);
    if (lostWrites_[index]) return;
    value = Held(FuseSpec(static_cast<int>(index)), value);
    if (slot == TFuseSlot::Lock) {
        // Lock bits can only be programmed; a chip erase clears them.
        fuses_[index] &= value;
    } else if (!WritesLocked()) {
        fuses_[index] = value;
    }
}

void TAvrTarget::Decode() {
    dataOut_ = 0xFF;
    if (!progEnabled_) return;
    if (frame_[0] == 0xF0) {
        dataOut_ = Busy() ? 0x01 : 0x00;
        return;
    }
    if (Busy()) return;
    const std::uint8_t op = frame_[0];
    if (op == 0x30) {
        if (frame_[2] < 3) dataOut_ = spec_.Signature[frame_[2]];
        return;
    }
    if (op == 0x38) {
        if (frame_[2] < spec_.Calibration.size()) dataOut_ = spec_.Calibration[frame_[2]];
        return;
    }
    if (op == 0x20 || op == 0x28) {
        const std::uint32_t address = FlashByteAddress(frame_[1], frame_[2], op == 0x28);
        // A part locked against reading hides its contents; zeros never look like blank memory.
        if (ReadsLocked()) dataOut_ = 0x00;
        else if (address < flash_.size()) dataOut_ = flash_[address];
        return;
    }
    if (op == 0xA0) {
        const std::uint32_t address = (std::uint32_t{frame_[1]} << 8) | frame_[2];
        if (ReadsLocked()) dataOut_ = 0x00;
        else if (address < eeprom_.size()) dataOut_ = eeprom_[address];
        return;
    }
    // Several bytes can share one read instruction (the oldest parts read their
    // fuse and lock bits together), so each byte fills only the places its read
    // order gives it; a place no byte fills reads 1.
    std::uint8_t out = 0xFF;
    for (int slot = 0; slot < 4; ++slot) {
        if (!MatchRead(slot)) continue;
        const std::string& order = FuseSpec(slot).ReadOrder;
        if (order.empty()) {
            out = fuses_[slot];
            continue;
        }
        for (std::size_t pos = 0; pos < order.size() && pos < 8; ++pos) {
            if (order[pos] < '0' || order[pos] > '7') continue;
            const bool level = BitIsSet(static_cast<unsigned>(order[pos] - '0'), fuses_[slot]);
            const auto bit = static_cast<unsigned>(7 - pos);
            out = level ? SetBit(out, bit) : ClearBit(out, bit);
        }
    }
    dataOut_ = out;
}

void TAvrTarget::Execute() {
    if (!progEnabled_) {
        if (frame_[0] == 0xAC && frame_[1] == 0x53) progEnabled_ = true;
        return;
    }
    if (frame_[0] == 0xF0 || Busy()) return;
    const std::uint8_t op = frame_[0];
    const std::uint8_t data = frame_[3];
    if (op == 0xAC && frame_[1] == 0x53) return;
    if (op == 0xAC && frame_[1] == 0x80) {
        std::fill(flash_.begin(), flash_.end(), 0xFF);
        std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
        fuses_[3] = Held(spec_.LockBits, spec_.LockBits.Default);
        StartBusy(spec_.EraseDelayMs);
        return;
    }
    if (op == 0x40 || op == 0x48) {
        const bool highByte = op == 0x48;
        if (spec_.PagedFlash && spec_.FlashPageSize >= 2) {
            const std::uint32_t words = spec_.FlashPageSize / 2;
            const std::uint32_t word = ((std::uint32_t{frame_[1]} << 8) | frame_[2]) % words;
            pageBuffer_[word * 2 + (highByte ? 1 : 0)] = data;
            return;
        }
        if (WritesLocked()) return;
        const std::uint32_t address = FlashByteAddress(frame_[1], frame_[2], highByte);
        if (address < flash_.size()) flash_[address] &= data;
        StartBusy(spec_.FlashDelayMs);
        return;
    }
    if (op == 0x4C) {
        if (!spec_.PagedFlash || spec_.FlashPageSize < 2) return;
        if (!WritesLocked()) {
            const std::uint32_t base = FlashByteAddress(frame_[1], frame_[2], false) / spec_.FlashPageSize * spec_.FlashPageSize;
            for (std::uint32_t i = 0; i < spec_.FlashPageSize && base + i < flash_.size(); ++i) flash_[base + i] &= pageBuffer_[i];
            StartBusy(spec_.FlashDelayMs);
        }
        std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFF);
        return;
    }
    if (op == 0x4D) {
        if (spec_.ExtendedAddress) extendedAddress_ = frame_[2];
        return;
    }
    if (op == 0xC0) {
        const std::uint32_t address = (std::uint32_t{frame_[1]} << 8) | frame_[2];
        if (WritesLocked() || address >= eeprom_.size()) return;
        eeprom_[address] = data;
        StartBusy(spec_.EepromDelayMs);
        return;
    }
    if (op == 0xC1) {
        if (spec_.EepromPageSize < 2) return;
        const std::uint32_t offset = frame_[2] % spec_.EepromPageSize;
        eepromBuffer_[offset] = data;
        eepromLoaded_[offset] = true;
        return;
    }
    if (op == 0xC2) {
        if (spec_.EepromPageSize < 2) return;
        const std::uint32_t address = (std::uint32_t{frame_[1]} << 8) | frame_[2];
        const std::uint32_t base = address / spec_.EepromPageSize * spec_.EepromPageSize;
        if (!WritesLocked()) {
            for (std::uint32_t i = 0; i < spec_.EepromPageSize; ++i) {
                if (eepromLoaded_[i] && base + i < eeprom_.size()) eeprom_[base + i] = eepromBuffer_[i];
            }
            StartBusy(spec_.EepromDelayMs);
        }
        std::fill(eepromLoaded_.begin(), eepromLoaded_.end(), false);
        return;
    }
    // Fuse and lock writes. The oldest parts share one instruction between their
    // fuse and lock bytes; the fixed bits of the layouts tell them apart.
    int chosen = -1;
    std::uint8_t chosenValue = 0;
    for (int slot = 0; slot < 4; ++slot) {
        std::uint8_t value = 0;
        if (!MatchWrite(slot, value)) continue;
        const bool fits = LayoutFits(FuseSpec(slot).WriteLayout, value);
        if (chosen < 0 || fits) {
            chosen = slot;
            chosenValue = value;
        }
        if (fits) break;
    }
    if (chosen < 0) return;
    // The write takes its time also where the byte stays as it was.
    WriteFuseByte(static_cast<TFuseSlot>(chosen), chosenValue);
    StartBusy(spec_.FuseWriteMs);
}

}  // namespace telvari::sim
