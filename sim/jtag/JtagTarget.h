#pragma once

#include <cstdint>
#include <vector>

#include "sim/target/AvrTarget.h"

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

    // The memories are those of the serial-programming target given, so both
    // interfaces of one part see the same contents.
    TJtagTarget(TJtagTargetSpec spec, TAvrTarget& memory);

    // One TCK cycle: the level on TDO during it, then TMS and TDI taken at the
    // rising edge.
    bool Clock(bool tms, bool tdi);

    TState State() const { return state_; }
    std::uint8_t Instruction() const { return ir_; }
    bool InReset() const { return reset_; }
    bool ProgEnabled() const { return progEnabled_; }
    const TJtagTargetSpec& Spec() const { return spec_; }
    // The supply went: the TAP starts again in Test-Logic-Reset with IDCODE, the
    // part is out of AVR_RESET and answers programming commands again only after
    // PROG_ENABLE; the memories stay.
    void PowerLost();

    // Fault settings: nothing on the pins (TDO floats high); a write that needs
    // this many status reads before it reports done (negative: never).
    void SetAbsent(bool absent) { absent_ = absent; }
    void SetBusyReads(int reads) { busyReads_ = reads; }
    // The memories, fuses and lock byte; with lock bits 1 and 2 programmed
    // (Memory().Lock()) nothing more is written and reads show zeros.
    TAvrTarget& Memory() { return memory_; }

private:
    static TState Next(TState state, bool tms);
    void Enter(TState state);
    void CaptureDR();
    void UpdateDR();
    void Execute(std::uint16_t command);
    std::uint32_t DRLength() const;
    std::uint32_t ByteAddress() const;
    // Lock bit 1 is bit 0 of the lock byte, lock bit 2 bit 1.
    bool WritesLocked() { return (memory_.LockByte() & 0x01) == 0; }
    bool ReadsLocked() { return (memory_.LockByte() & 0x03) == 0; }
    std::uint8_t& Fuse(int slot);
    bool Busy() const { return busyLeft_ != 0; }
    void StartBusy() { busyLeft_ = busyReads_; }

    TJtagTargetSpec spec_;
    TAvrTarget& memory_;
    std::vector<std::uint8_t> pageBuffer_;
    std::vector<std::int16_t> eepromLatches_;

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
