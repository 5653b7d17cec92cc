#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/FirmwareFault.h"
#include "sim/FirmwareModel.h"
#include "sim/UpdiTarget.h"

namespace telvari::sim {

// The UPDI programmer firmware: its command letters with little-endian numbers,
// one-byte replies and "?" codes, driving a UPDI target it owns.
class TUpdiFirmware final : public TFirmwareModel {
public:
    explicit TUpdiFirmware(TUpdiTargetSpec target);

    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override;
    void OnReset() override;

    TUpdiTarget& Target() { return target_; }

    void SetFault(std::uint8_t command, TFirmwareFault fault) { faults_[command] = fault; }
    // The target board has its own supply; without it only the programmer's power feeds it.
    void SetSelfPowered(bool powered) { selfPowered_ = powered; }
    // Nothing answers on the UPDI pin.
    void SetTargetAbsent(bool absent) { absent_ = absent; }
    void SetHas12VGenerator(bool fitted) { generator_ = fitted; }
    // The UPDI pin serves another function until a 12 V pulse wakes it.
    void SetNeeds12V(bool needs) { needs12V_ = needs; }

    // What the host last set with "x" and "q".
    std::uint8_t SpeedByte() const { return speed_; }
    std::uint8_t OptionByte() const { return options_; }
    std::uint8_t PowerLevel() const { return powerLevel_; }
    bool InProgMode() const { return progMode_; }
    int ChipErases() const { return chipErases_; }

private:
    void Feed(std::uint8_t byte, std::vector<std::uint8_t>& reply);
    void Begin(std::uint8_t command, std::vector<std::uint8_t>& reply);
    void HeaderComplete(std::vector<std::uint8_t>& reply);
    void Finish(std::vector<std::uint8_t>& reply);
    // The command's effect and its answer, data first and reply byte last.
    std::vector<std::uint8_t> Execute();
    std::vector<std::uint8_t> ExecuteMemory();
    std::vector<std::uint8_t> Enter();
    bool Powered() const { return selfPowered_ || powerLevel_ != 0; }

    TUpdiTarget target_;
    std::map<std::uint8_t, TFirmwareFault> faults_;
    bool activeFault_ = false;
    TFirmwareFault fault_;

    std::uint8_t command_ = 0;
    std::vector<std::uint8_t> args_;
    std::size_t need_ = 0;
    std::size_t headerSize_ = 0;
    bool inPayload_ = false;

    std::uint8_t speed_ = 0;
    std::uint8_t options_ = 0;
    std::uint8_t powerLevel_ = 0;
    bool selfPowered_ = true;
    bool absent_ = false;
    bool generator_ = false;
    bool needs12V_ = false;
    bool progMode_ = false;
    int chipErases_ = 0;
};

// A UPDI programmer's firmware with a target of the named device: none for an
// unknown name, so that the simulated programmer stays silent, and an absent
// target for a device without UPDI.
std::shared_ptr<TFirmwareModel> MakeUpdiFirmware(const std::string& deviceName);

}  // namespace telvari::sim
