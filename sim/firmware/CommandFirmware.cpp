#include "sim/firmware/CommandFirmware.h"

namespace telvari::sim {

void TCommandFirmware::Restart() {
    command_ = 0;
    args_.clear();
    need_ = 0;
    data_ = false;
    activeFault_ = false;
}

void TCommandFirmware::OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) {
    for (std::uint8_t byte : data) {
        if (command_ == 0) {
            Begin(byte, reply);
            continue;
        }
        args_.push_back(byte);
        if (--need_ != 0) continue;
        if (data_)
            Finish(reply);
        else
            HeaderComplete(reply);
    }
}

void TCommandFirmware::Begin(std::uint8_t command, std::vector<std::uint8_t>& reply) {
    const int length = HeaderLength(command);
    if (length < 0) return;
    command_ = command;
    args_.clear();
    data_ = false;
    auto found = faults_.find(command);
    activeFault_ = found != faults_.end();
    if (activeFault_) {
        fault_ = found->second;
        if (found->second.Times > 0 && --found->second.Times == 0) faults_.erase(found);
    }
    need_ = static_cast<std::size_t>(length);
    if (need_ == 0) HeaderComplete(reply);
}

void TCommandFirmware::HeaderComplete(std::vector<std::uint8_t>& reply) {
    const std::size_t announced = Announced();
    if (announced == 0) {
        Finish(reply);
        return;
    }
    data_ = true;
    need_ = announced;
}

void TCommandFirmware::Finish(std::vector<std::uint8_t>& reply) {
    Answer(reply);
    Restart();
}

}  // namespace telvari::sim
