#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace telvari::sim {

// A failure the simulated firmware puts into its answer to one command letter.
struct TFirmwareFault {
    enum class Kind {
        ErrorCode,       // "?" and Value instead of the whole answer; the command has no effect
        WrongFirstByte,  // the reply byte (or the first byte of a bare answer) becomes Value
        Silence,         // no answer at all
        ShortRead,       // the last Value bytes of the answer are missing
    };
    Kind FaultKind = Kind::ErrorCode;
    std::uint8_t Value = 0;
    // How many commands it hits before it clears; a negative count never clears.
    int Times = 1;

    // Spoils a command's answer, data first and reply byte last. A bare answer
    // is read without the reply convention, so its first byte is the one spoilt.
    void Apply(bool bare, std::vector<std::uint8_t>& answer) const {
        switch (FaultKind) {
            case Kind::ErrorCode:
                answer = {'?', Value};
                break;
            case Kind::WrongFirstByte:
                if (!answer.empty()) (bare ? answer.front() : answer.back()) = Value;
                break;
            case Kind::Silence:
                answer.clear();
                break;
            case Kind::ShortRead:
                answer.resize(answer.size() - std::min<std::size_t>(Value, answer.size()));
                break;
        }
    }
};

}  // namespace telvari::sim
