#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Device.h"
#include "sim/firmware/FirmwareFault.h"
#include "sim/firmware/FirmwareModel.h"
#include "sim/isp/IspFirmware.h"
#include "sim/jtag/JtagTarget.h"

namespace telvari::sim {

// The JTAG programmer firmware: the link commands shared with the ISP firmware,
// the link probes, the TAP commands and the block commands that move Flash
// pages and EEPROM blocks, driving a target on its JTAG cable.
class TJtagFirmware final : public TFirmwareModel {
public:
    explicit TJtagFirmware(TJtagTargetSpec target);

    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override;
    void OnReset() override;

    TJtagTarget& Target() { return target_; }

    void SetFault(std::uint8_t command, TFirmwareFault fault) { faults_[command] = fault; }
    // The target board has its own supply; without it only the programmer's power feeds it.
    void SetSelfPowered(bool powered) { link_.SetSelfPowered(powered); }
    void SetIdentification(std::string id) { link_.SetIdentification(std::move(id)); }
    void SetVersion(std::uint16_t version) { link_.SetVersion(version); }
    // The answer to a link probe ('#' or '*') ends with this byte instead of the probe's own.
    void SetProbeEnd(std::uint8_t probe, std::uint8_t end) { probeEnds_[probe] = end; }
    std::uint8_t PowerLevel() const { return link_.PowerLevel(); }
    // Between '0' and '9' the firmware runs a programming session.
    bool Engaged() const { return engaged_; }

private:
    void Feed(std::uint8_t byte, std::vector<std::uint8_t>& reply);
    // Argument bytes the command takes, given those already received; -1 for
    // letters the firmware does not know.
    int ArgumentCount() const;
    void Complete(std::vector<std::uint8_t>& reply);
    // The command's effect and its answer, data first and reply byte last.
    std::vector<std::uint8_t> Execute();

    bool Powered() const { return link_.Powered(); }
    bool Clock(bool tms, bool tdi = false);
    void Tms(std::initializer_list<bool> levels);
    void ShiftIR(std::uint8_t instruction);
    // Shifts bits from data (least significant byte and bit first) and keeps what comes out.
    void ShiftDR(const std::vector<std::uint8_t>& data, std::uint32_t bits);
    void Command(std::uint16_t command);
    bool PollDone(std::uint16_t command);
    void LoadAddress(std::uint8_t ext, std::uint8_t high, std::uint8_t low);

    // Answers the link commands both firmwares share: identification, versions,
    // parameters, target power and voltage, error signal.
    TIspFirmware link_;
    TJtagTarget target_;
    std::map<std::uint8_t, TFirmwareFault> faults_;
    bool activeFault_ = false;
    TFirmwareFault fault_;

    std::uint8_t command_ = 0;
    std::vector<std::uint8_t> args_;
    std::vector<std::uint8_t> captured_;

    bool engaged_ = false;
    std::map<std::uint8_t, std::uint8_t> probeEnds_;
};

// The target a device of the device list makes, as the JTAG kind programs it.
TJtagTargetSpec JtagTargetSpecFromDevice(const TDevice& device);

// A JTAG programmer's firmware with a target of the named device; none for an
// unknown name.
std::shared_ptr<TFirmwareModel> MakeJtagFirmware(const std::string& deviceName);

}  // namespace telvari::sim
