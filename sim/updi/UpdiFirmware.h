#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/firmware/CommandFirmware.h"
#include "sim/target/TargetSupply.h"
#include "sim/updi/UpdiTarget.h"

namespace telvari::sim {

// The UPDI programmer firmware: its command letters with little-endian numbers,
// one-byte replies and "?" codes, driving a UPDI target it owns.
//
// Faults: ErrorCode answers "?" and the code instead of the whole answer and the
// command has no effect; WrongFirstByte spoils the reply byte, ShortRead drops
// the answer's last bytes, Silence drops it all.
class TUpdiFirmware final : public TCommandFirmware {
public:
    explicit TUpdiFirmware(TUpdiTargetSpec target);

    // The programmer's controller restarts and lets go of the target.
    void OnReset() override;

    TUpdiTarget& Target() { return target_; }

    // The target board has its own supply; without it only the programmer's power feeds it.
    void SetSelfPowered(bool powered) { supply_.SetSelfPowered(powered); }
    // Nothing answers on the UPDI pin.
    void SetTargetAbsent(bool absent) { absent_ = absent; }
    void SetHas12VGenerator(bool fitted) { generator_ = fitted; }
    // The UPDI pin serves another function until a 12 V pulse wakes it.
    void SetNeeds12V(bool needs) { needs12V_ = needs; }

    // What the host last set with "x" and "q".
    std::uint8_t SpeedByte() const { return speed_; }
    std::uint8_t OptionByte() const { return options_; }
    std::uint8_t PowerLevel() const { return supply_.ProgrammerLevel(); }
    bool InProgMode() const { return target_.InProgrammingMode(); }
    int ChipErases() const { return chipErases_; }

private:
    int HeaderLength(std::uint8_t command) const override;
    std::size_t Announced() const override;
    void Answer(std::vector<std::uint8_t>& reply) override;
    // The command's effect and its answer, data first and reply byte last.
    std::vector<std::uint8_t> Execute();
    std::vector<std::uint8_t> ExecuteMemory();
    std::vector<std::uint8_t> Enter();
    bool Powered() const { return supply_.Powered(); }

    TUpdiTarget target_;
    std::uint8_t speed_ = 0;
    std::uint8_t options_ = 0;
    TTargetSupply supply_;
    bool absent_ = false;
    bool generator_ = false;
    bool needs12V_ = false;
    int chipErases_ = 0;
};

// A UPDI programmer's firmware with a target of the named device: none for an
// unknown name, so that the simulated programmer stays silent, and an absent
// target for a device without UPDI.
std::shared_ptr<TFirmwareModel> MakeUpdiFirmware(const std::string& deviceName);

}  // namespace telvari::sim
