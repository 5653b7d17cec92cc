#include "sim/jtag/JtagTarget.h"

#include <algorithm>
#include <utility>

namespace telvari::sim {

namespace {

constexpr std::uint8_t IrIdcode = 1;
constexpr std::uint8_t IrProgEnable = 4;
constexpr std::uint8_t IrProgCommands = 5;
constexpr std::uint8_t IrPageLoad = 6;
constexpr std::uint8_t IrPageRead = 7;
constexpr std::uint8_t IrAvrReset = 12;
constexpr std::uint32_t ProgEnableValue = 0xA370;
// The status bit a programming command shifts out, bit 9 of the 15 as the
// programming interface's poll commands read it: set once a write is done.
constexpr std::uint32_t ReadyBit = 0x200;

// Programming modes chosen by the 0x23 commands.
enum : std::uint8_t {
    ModeErase = 0x80,
    ModeFuseWrite = 0x40,
    ModeLockWrite = 0x20,
    ModeFlashWrite = 0x10,
    ModeEepromWrite = 0x11,
    ModeSignatureRead = 0x08,
    ModeFuseRead = 0x04,
    ModeFlashRead = 0x02,
    ModeEepromRead = 0x03,
};

}  // namespace

TJtagTarget::TJtagTarget(TJtagTargetSpec spec, TAvrTarget& memory) : spec_(std::move(spec)), memory_(memory) {
    pageBuffer_.assign(std::max<std::uint32_t>(spec_.Memory.FlashPageSize, 1), 0xFF);
    eepromLatches_.assign(spec_.Memory.EepromSize, -1);
}

void TJtagTarget::PowerLost() {
    state_ = TState::TestLogicReset;
    ir_ = IrIdcode;
    irShift_ = 0;
    drShift_ = 0;
    drLength_ = 1;
    reset_ = false;
    progEnabled_ = false;
    mode_ = 0;
    addressExt_ = addressHigh_ = addressLow_ = 0;
    dataLow_ = dataOut_ = 0xFF;
    streamAddress_ = 0;
    leadingByteDue_ = false;
    busyLeft_ = 0;
    std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFF);
    std::fill(eepromLatches_.begin(), eepromLatches_.end(), -1);
}

std::uint8_t& TJtagTarget::Fuse(int slot) {
    switch (slot) {
        case 0: return memory_.LowFuse();
        case 1: return memory_.HighFuse();
        case 2: return memory_.ExtFuse();
        default: return memory_.LockByte();
    }
}

TJtagTarget::TState TJtagTarget::Next(TState state, bool tms) {
    switch (state) {
        case TState::TestLogicReset: return tms ? TState::TestLogicReset : TState::RunTestIdle;
        case TState::RunTestIdle: return tms ? TState::SelectDR : TState::RunTestIdle;
        case TState::SelectDR: return tms ? TState::SelectIR : TState::CaptureDR;
        case TState::CaptureDR: return tms ? TState::Exit1DR : TState::ShiftDR;
        case TState::ShiftDR: return tms ? TState::Exit1DR : TState::ShiftDR;
        case TState::Exit1DR: return tms ? TState::UpdateDR : TState::PauseDR;
        case TState::PauseDR: return tms ? TState::Exit2DR : TState::PauseDR;
        case TState::Exit2DR: return tms ? TState::UpdateDR : TState::ShiftDR;
        case TState::UpdateDR: return tms ? TState::SelectDR : TState::RunTestIdle;
        case TState::SelectIR: return tms ? TState::TestLogicReset : TState::CaptureIR;
        case TState::CaptureIR: return tms ? TState::Exit1IR : TState::ShiftIR;
        case TState::ShiftIR: return tms ? TState::Exit1IR : TState::ShiftIR;
        case TState::Exit1IR: return tms ? TState::UpdateIR : TState::PauseIR;
        case TState::PauseIR: return tms ? TState::Exit2IR : TState::PauseIR;
        case TState::Exit2IR: return tms ? TState::UpdateIR : TState::ShiftIR;
        case TState::UpdateIR: return tms ? TState::SelectDR : TState::RunTestIdle;
    }
    return TState::TestLogicReset;
}

bool TJtagTarget::Clock(bool tms, bool tdi) {
    if (absent_) return true;
    bool tdo = true;
    if (state_ == TState::ShiftDR) {
        tdo = (drShift_ & 1) != 0;
        drShift_ = (drShift_ >> 1) | (static_cast<std::uint32_t>(tdi) << (drLength_ - 1));
    } else if (state_ == TState::ShiftIR) {
        tdo = (irShift_ & 1) != 0;
        irShift_ = static_cast<std::uint8_t>((irShift_ >> 1) | (tdi ? 0x08 : 0));
    }
    const TState next = Next(state_, tms);
    if (next != state_ || next == TState::TestLogicReset) Enter(next);
    return tdo;
}

void TJtagTarget::Enter(TState state) {
    state_ = state;
    switch (state) {
        case TState::TestLogicReset: ir_ = IrIdcode; break;
        case TState::CaptureIR: irShift_ = 0x01; break;
        case TState::CaptureDR: CaptureDR(); break;
        case TState::UpdateDR: UpdateDR(); break;
        case TState::UpdateIR:
            ir_ = irShift_;
            if (ir_ == IrPageRead || ir_ == IrPageLoad) {
                streamAddress_ = ByteAddress();
                leadingByteDue_ = spec_.LeadingPageReadByte;
            }
            break;
        default: break;
    }
}

std::uint32_t TJtagTarget::DRLength() const {
    switch (ir_) {
        case IrIdcode: return 32;
        case IrProgEnable: return 16;
        case IrProgCommands: return 15;
        case IrPageLoad:
        case IrPageRead: return 8;
        default: return 1;
    }
}

std::uint32_t TJtagTarget::ByteAddress() const {
    const std::uint32_t word = (std::uint32_t{addressExt_} << 16) | (std::uint32_t{addressHigh_} << 8) | addressLow_;
    return word * 2;
}

void TJtagTarget::CaptureDR() {
    drLength_ = DRLength();
    drShift_ = 0;
    switch (ir_) {
        case IrIdcode:
            drShift_ = spec_.IdCode;
            break;
        case IrProgCommands:
            drShift_ = dataOut_ | (Busy() ? 0 : ReadyBit);
            if (busyLeft_ > 0) --busyLeft_;
            break;
        case IrPageRead:
            if (!progEnabled_ || mode_ != ModeFlashRead) break;
            if (leadingByteDue_) {
                leadingByteDue_ = false;
                break;
            }
            if (!ReadsLocked() && streamAddress_ < memory_.Flash().size()) drShift_ = memory_.Flash()[streamAddress_];
            ++streamAddress_;
            break;
        default:
            break;
    }
}

void TJtagTarget::UpdateDR() {
    switch (ir_) {
        case IrAvrReset:
            reset_ = (drShift_ & 1) != 0;
            if (!reset_) progEnabled_ = false;
            break;
        case IrProgEnable:
            progEnabled_ = reset_ && (drShift_ & 0xFFFF) == ProgEnableValue;
            break;
        case IrProgCommands:
            if (progEnabled_) Execute(static_cast<std::uint16_t>(drShift_ & 0x7FFF));
            break;
        case IrPageLoad:
            if (progEnabled_ && mode_ == ModeFlashWrite && !pageBuffer_.empty())
                pageBuffer_[streamAddress_++ % pageBuffer_.size()] = static_cast<std::uint8_t>(drShift_);
            break;
        default:
            break;
    }
}

void TJtagTarget::Execute(std::uint16_t command) {
    const auto op = static_cast<std::uint8_t>(command >> 8);
    const auto operand = static_cast<std::uint8_t>(command);
    switch (op) {
        case 0x23: mode_ = operand; return;
        case 0x0B: addressExt_ = operand; return;
        case 0x07: addressHigh_ = operand; return;
        case 0x03: addressLow_ = operand; return;
        case 0x13: dataLow_ = operand; return;
        default: break;
    }
    if (Busy()) return;
    const TAvrTargetSpec& memory = spec_.Memory;
    switch (mode_) {
        case ModeErase:
            if (op != 0x31) return;
            std::fill(memory_.Flash().begin(), memory_.Flash().end(), 0xFF);
            std::fill(memory_.Eeprom().begin(), memory_.Eeprom().end(), 0xFF);
            memory_.LockByte() = memory.LockBits.Default;
            StartBusy();
            return;
        case ModeFuseWrite: {
            if (op != 0x31 && op != 0x35 && op != 0x39) return;
            const TFuseSlot slot = op == 0x31 ? TFuseSlot::Low : op == 0x35 ? TFuseSlot::High : TFuseSlot::Ext;
            memory_.WriteFuseByte(slot, dataLow_);
            StartBusy();
            return;
        }
        case ModeLockWrite:
            if (op != 0x31) return;
            memory_.WriteFuseByte(TFuseSlot::Lock, dataLow_);
            StartBusy();
            return;
        case ModeSignatureRead:
            if (op == 0x32) dataOut_ = addressLow_ < 3 ? memory.Signature[addressLow_] : 0xFF;
            if (op == 0x36)
                dataOut_ = addressLow_ < memory.Calibration.size() ? memory.Calibration[addressLow_] : 0xFF;
            return;
        case ModeFuseRead:
            if (op == 0x32) dataOut_ = Fuse(0);
            if (op == 0x3E) dataOut_ = Fuse(1);
            if (op == 0x3A) dataOut_ = Fuse(2);
            if (op == 0x36) dataOut_ = Fuse(3);
            return;
        case ModeFlashWrite: {
            if (op != 0x35) return;
            const std::uint32_t size = static_cast<std::uint32_t>(pageBuffer_.size());
            const std::uint32_t base = ByteAddress() / size * size;
            if (!WritesLocked())
                for (std::uint32_t i = 0; i < size && base + i < memory_.Flash().size(); ++i) memory_.Flash()[base + i] &= pageBuffer_[i];
            std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFF);
            StartBusy();
            return;
        }
        case ModeEepromWrite: {
            const std::uint32_t address = (std::uint32_t{addressHigh_} << 8) | addressLow_;
            if (op == 0x77 && address < memory_.Eeprom().size()) eepromLatches_[address] = dataLow_;
            if (op != 0x31) return;
            for (std::size_t a = 0; a < memory_.Eeprom().size(); ++a) {
                if (eepromLatches_[a] >= 0 && !WritesLocked()) memory_.Eeprom()[a] = static_cast<std::uint8_t>(eepromLatches_[a]);
                eepromLatches_[a] = -1;
            }
            StartBusy();
            return;
        }
        case ModeEepromRead:
            if (op == 0x33) {
                addressLow_ = operand;
                const std::uint32_t address = (std::uint32_t{addressHigh_} << 8) | addressLow_;
                dataOut_ = ReadsLocked() ? 0x00 : address < memory_.Eeprom().size() ? memory_.Eeprom()[address] : 0xFF;
            }
            return;
        default:
            return;
    }
}

}  // namespace telvari::sim
