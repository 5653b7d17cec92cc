#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "sim/bridge/PinModel.h"
#include "sim/target/AvrTarget.h"

namespace telvari::sim {

// A failure the controller puts into one serial-programming instruction, chosen
// by the instruction's first byte.
struct TPinFault {
    enum class Kind {
        Ignored,      // the controller does not take the instruction: no effect, MISO stays high
        WrongOutput,  // the instruction works, but its fourth byte shifts out as Value
    };
    Kind FaultKind = Kind::Ignored;
    std::uint8_t Value = 0;
    // How many instructions it hits before it clears; a negative count never clears.
    int Times = 1;
};

// One 4-byte instruction as it crossed the pins: the bytes shifted in on MOSI
// and the bytes MISO showed meanwhile.
struct TPinFrame {
    std::array<std::uint8_t, 4> In{};
    std::array<std::uint8_t, 4> Out{};
};

// An AVR on the bridge's bit-bang pins, as the programmer's own controller is
// wired: RESET on bit 0, MOSI on bit 5, MISO on bit 6, SCK on bit 7. It shifts
// MOSI in on each rising SCK edge and moves MISO on to the next bit on each
// falling one (SPI mode 0), most significant bit first, and hands whole bytes
// to the serial-programming instruction engine.
class TPinTarget final : public TPinModel {
public:
    static constexpr std::uint8_t ResetPin = 0x01;
    static constexpr std::uint8_t MosiPin = 0x20;
    static constexpr std::uint8_t MisoPin = 0x40;
    static constexpr std::uint8_t SckPin = 0x80;

    explicit TPinTarget(TAvrTargetSpec spec);

    void OnPins(std::uint8_t levels, std::uint32_t pinRateHz) override;
    std::uint8_t DrivenLevels() const override;

    TAvrTarget& Target() { return target_; }
    bool HeldInReset() const { return resetLow_; }

    void SetFault(std::uint8_t firstByte, TPinFault fault) { faults_[firstByte] = fault; }
    // After each of the next `times` resets (negative: every one) the
    // controller's shift register stands `bits` (0 to 31) into an instruction,
    // out of step with the host until SCK pulses bring it back.
    void SetSyncSlip(int bits, int times);

    // Every instruction completed, oldest first.
    const std::vector<TPinFrame>& Frames() const { return frames_; }
    void ClearFrames() { frames_.clear(); }

private:
    void StartOver();
    void Slip();
    void Rising(bool mosi);
    void Falling();
    void ByteDone();
    // Takes the byte MISO shows next.
    void Latch();
    bool Faulted(TPinFault::Kind kind) const { return frameFault_ && fault_.FaultKind == kind; }

    TAvrTarget target_;
    std::uint32_t sckHz_ = 0;
    bool resetLow_ = false;
    bool sck_ = true;
    // Bits of the current byte shifted in, and how many MISO has moved on.
    int bits_ = 0;
    int shown_ = 0;
    std::uint8_t in_ = 0;
    std::uint8_t out_ = 0xFF;
    // Byte position in the current instruction.
    int pos_ = 0;
    TPinFrame frame_;
    std::vector<TPinFrame> frames_;

    std::map<std::uint8_t, TPinFault> faults_;
    bool frameFault_ = false;
    TPinFault fault_;
    int slipBits_ = 0;
    int slipTimes_ = 0;
};

}  // namespace telvari::sim
