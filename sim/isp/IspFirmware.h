#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/firmware/FirmwareFault.h"
#include "sim/firmware/FirmwareModel.h"
#include "sim/target/AvrTarget.h"
#include "sim/target/TargetSupply.h"

namespace telvari::sim {

// The ISP programmer firmware: its command letters, one-byte replies and "?"
// codes, driving a target through serial-programming instructions. It owns the
// target on its ISP cable.
class TIspFirmware final : public TFirmwareModel {
public:
    explicit TIspFirmware(TAvrTargetSpec target);

    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override;
    void OnReset() override;

    TAvrTarget& Target() { return target_; }

    void SetFault(std::uint8_t command, TFirmwareFault fault) { faults_[command] = fault; }
    void ClearFaults() { faults_.clear(); }
    // The target board has its own supply; without it only the programmer's power feeds it.
    void SetSelfPowered(bool powered) { supply_.SetSelfPowered(powered); }
    // Pin-short diagnostics find the short with this code ('1' to '6'); 0 for none.
    void SetPinShort(std::uint8_t code) { pinShort_ = code; }
    void SetIdentification(std::string id) { identification_ = std::move(id); }
    void SetVersion(std::uint16_t version) { version_ = version; }
    // The parallel programmer's firmware: 'K' reads calibration byte 0 without
    // an index, and 'Q' records name their page by its number.
    void SetParallelCommandSet(bool parallel) { parallelCommands_ = parallel; }

    // The serial clock the firmware derives from the host's clock factor.
    static std::uint32_t SckHzForFactor(std::uint8_t factor);
    std::uint8_t ClockFactor() const { return clockFactor_; }
    std::uint8_t PowerLevel() const { return supply_.ProgrammerLevel(); }
    // The target has a supply, its own or the programmer's.
    bool Powered() const { return supply_.Powered(); }
    // Whatever else a chip on this cable holds that goes with its power listens here.
    TTargetSupply& Supply() { return supply_; }

private:
    enum class Stream { None, PageHeader, PageData, BlockHeader, BlockData };

    void Feed(std::uint8_t byte, std::vector<std::uint8_t>& reply);
    void Begin(std::uint8_t command, std::vector<std::uint8_t>& reply);
    void ArgumentsComplete(std::vector<std::uint8_t>& reply);
    void Finish(std::vector<std::uint8_t> answer, std::vector<std::uint8_t>& reply);
    // The command's effect and its answer, data first and reply byte last.
    std::vector<std::uint8_t> Execute();

    std::uint8_t Exchange(std::uint8_t byte);
    std::uint8_t Instruction(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    void WaitMs(int ms);
    bool EnterProgramming();
    void WriteFlashPage(std::uint16_t wordAddress, const std::vector<std::uint8_t>& data);
    void WriteEepromBlock(std::uint16_t address, const std::vector<std::uint8_t>& data);

    TAvrTarget target_;
    std::map<std::uint8_t, TFirmwareFault> faults_;
    bool activeFault_ = false;
    TFirmwareFault fault_;

    std::uint8_t command_ = 0;
    std::vector<std::uint8_t> args_;
    std::size_t need_ = 0;
    Stream stream_ = Stream::None;
    std::uint32_t streamLeft_ = 0;
    std::uint16_t chunkAddress_ = 0;

    std::uint32_t address_ = 0;
    std::array<std::uint8_t, 4> delays_{10, 10, 10, 20};
    std::uint8_t option1_ = 0x14;
    std::uint8_t option2_ = 0;
    std::uint8_t clockFactor_ = 54;
    TTargetSupply supply_;
    std::uint8_t pinShort_ = 0;
    std::string identification_ = "RIZUVUDUR";
    std::uint16_t version_ = 0x0373;
    bool parallelCommands_ = false;
};

}  // namespace telvari::sim
