#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/firmware/CommandFirmware.h"
#include "sim/target/TargetSupply.h"
#include "sim/tpi/TpiTarget.h"

namespace telvari::sim {

// The TPI programmer firmware: the link commands shared with the ISP firmware
// and the TPI command set, numbers low byte first, driving a TPI target. A
// command that reads always sends the bytes it owes (0xFF where the target gave
// nothing) and then the reply: a carriage return, or "?" and a code.
//
// Faults: ErrorCode puts "?" and the code in place of the carriage return; a
// command that reads still sends what it read, any other command has no effect.
// WrongFirstByte spoils the reply's first byte, ShortRead drops the answer's
// last bytes, Silence drops it all.
class TTpiFirmware final : public TCommandFirmware {
public:
    explicit TTpiFirmware(TTpiTargetSpec target);

    // The programmer's controller restarts and lets go of the target.
    void OnReset() override;

    TTpiTarget& Target() { return target_; }

    // The target board has its own supply; without it only the programmer's power feeds it.
    void SetSelfPowered(bool powered) { supply_.SetSelfPowered(powered); }
    // A 12 V generator is fitted: the probe says so and the entry can pulse RESET.
    void SetGenerator(bool fitted) { generator_ = fitted; }

    std::uint8_t SpeedByte() const { return speed_; }
    std::uint8_t OptionByte() const { return option_; }
    std::uint8_t PowerLevel() const { return supply_.ProgrammerLevel(); }

private:
    struct TAnswer {
        std::vector<std::uint8_t> Data;
        std::vector<std::uint8_t> Reply;
    };

    int HeaderLength(std::uint8_t command) const override;
    std::size_t Announced() const override;
    void Answer(std::vector<std::uint8_t>& reply) override;
    TAnswer Execute();
    // Data bytes read from the target, or 0xFF each and "?" "C" without a target.
    TAnswer Read(std::uint16_t address, std::size_t count);
    TAnswer Enter();
    TAnswer RunNvmCommand(std::uint16_t address, std::uint8_t command);
    TAnswer WriteData(std::uint16_t address, std::span<const std::uint8_t> bytes);

    bool Powered() const { return supply_.Powered(); }
    std::uint16_t Word(std::size_t at) const;

    TTpiTarget target_;

    std::uint8_t speed_ = 0;
    std::uint8_t option_ = 0;
    TTargetSupply supply_;
    bool generator_ = false;
    std::string identification_ = "RIZUVUDUR";
    std::uint16_t version_ = 0x0373;
};

}  // namespace telvari::sim
