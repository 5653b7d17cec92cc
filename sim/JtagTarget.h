#pragma once

#include <cstdint>
#include <vector>

#include "sim/AvrTarget.h"

namespace telvari::sim {

// What a JTAG target is made of: the memories of the serial-programming target,
// its IDCODE, and whether a Flash page read sends one byte ahead of the page.
struct TJtagTargetSpec {
    TAvrTargetSpec Memory;
    std::uint32_t IdCode = 0;
    bool LeadingPageReadByte = false;
};

// An AVR on its JTAG pins: the test-access-port state machine clocked bit by
// bit, the IDCODE, AVR_RESET, PROG_ENABLE, PROG_COMMANDS, PROG_PAGELOAD and
// PROG_PAGEREAD registers, and the programming commands acting on the memories.
class TJtagTarget {
public:
    enum class TState {
        TestLogicReset, RunTestIdle,
        SelectDR, CaptureDR, ShiftDR, Exit1DR, PauseDR, Exit2DR, UpdateDR,
        SelectIR, CaptureIR, ShiftIR, Exit1IR, PauseIR, Exit2IR, UpdateIR,
    };

    explicit TJtagTarget(TJtagTargetSpec spec);

    // One TCK cycle: the level on TDO during it, then TMS and TDI taken at the
    // rising edge.
    bool Clock(bool tms, bool tdi);

    TState State() const { return state_; }
    std::uint8_t Instruction() const { return ir_; }
    bool InReset() const { return reset_; }
    bool ProgEnabled() const { return progEnabled_; }
    const TJtagTargetSpec& Spec() const { return spec_; }

    // Fault settings: nothing on the pins (TDO floats high); a write that needs
    // this many status reads before it reports done (negative: never).
    void SetAbsent(bool absent) { absent_ = absent; }
    void SetBusyReads(int reads) { busyReads_ = reads; }
    // Lock bits 1 and 2 programmed: no more writes, and reads show zeros.
    void Lock() { fuses_[3] &= static_cast<std::uint8_t>(~0x03); }

    std::vector<std::uint8_t>& Flash() { return flash_; }
    std::vector<std::uint8_t>& Eeprom() { return eeprom_; }
    std::uint8_t& LowFuse() { return fuses_[0]; }
    std::uint8_t& HighFuse() { return fuses_[1]; }
    std::uint8_t& ExtFuse() { return fuses_[2]; }
    std::uint8_t& LockByte() { return fuses_[3]; }

private:
    static TState Next(TState state, bool tms);
    void Enter(TState state);
    void CaptureDR();
    void UpdateDR();
    void Execute(std::uint16_t command);
    std::uint32_t DRLength() const;
    std::uint32_t ByteAddress() const;
    bool WritesLocked() const { return (fuses_[3] & 0x01) == 0; }
    bool ReadsLocked() const { return (fuses_[3] & 0x03) == 0; }
    bool Busy() const { return busyLeft_ != 0; }
    void StartBusy() { busyLeft_ = busyReads_; }

    TJtagTargetSpec spec_;
    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> eeprom_;
    std::vector<std::uint8_t> pageBuffer_;
    std::vector<std::int16_t> eepromLatches_;
    std::uint8_t fuses_[4]{};

    TState state_ = TState::TestLogicReset;
    std::uint8_t ir_ = 1;
    std::uint8_t irShift_ = 0;
    std::uint32_t drShift_ = 0;
    std::uint32_t drLength_ = 1;

    bool reset_ = false;
    bool progEnabled_ = false;
    std::uint8_t mode_ = 0;
    std::uint8_t addressExt_ = 0;
    std::uint8_t addressHigh_ = 0;
    std::uint8_t addressLow_ = 0;
    std::uint8_t dataLow_ = 0xFF;
    std::uint8_t dataOut_ = 0xFF;
    std::uint32_t streamAddress_ = 0;
    bool leadingByteDue_ = false;

    bool absent_ = false;
    int busyReads_ = 2;
    int busyLeft_ = 0;
};

}  // namespace telvari::sim
