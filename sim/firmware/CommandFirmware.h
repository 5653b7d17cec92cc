#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "sim/firmware/FirmwareFault.h"
#include "sim/firmware/FirmwareModel.h"

namespace telvari::sim {

// A programmer firmware whose commands are a letter, a header of fixed length
// per letter and the data bytes the header announces. One fault per letter may
// spoil the answer of the commands it hits.
class TCommandFirmware : public TFirmwareModel {
public:
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override;
    // Drops a command half received.
    void OnReset() override { Restart(); }

    void SetFault(std::uint8_t command, TFirmwareFault fault) { faults_[command] = fault; }
    void ClearFaults() { faults_.clear(); }

protected:
    // Header bytes after the letter; -1 for letters the firmware does not know,
    // which are dropped without an answer, so that stray bytes cannot leave
    // anything in the receive queue.
    virtual int HeaderLength(std::uint8_t command) const = 0;
    // The data bytes a complete header (in args_) announces.
    virtual std::size_t Announced() const = 0;
    // The whole command is in args_: header, then data. Appends the answer.
    virtual void Answer(std::vector<std::uint8_t>& reply) = 0;

    std::uint8_t command_ = 0;
    std::vector<std::uint8_t> args_;
    // The fault the command in hand meets.
    bool activeFault_ = false;
    TFirmwareFault fault_;

private:
    void Begin(std::uint8_t command, std::vector<std::uint8_t>& reply);
    void HeaderComplete(std::vector<std::uint8_t>& reply);
    void Finish(std::vector<std::uint8_t>& reply);
    void Restart();

    std::map<std::uint8_t, TFirmwareFault> faults_;
    std::size_t need_ = 0;
    // The header is in and the data bytes it announced are coming.
    bool data_ = false;
};

}  // namespace telvari::sim
