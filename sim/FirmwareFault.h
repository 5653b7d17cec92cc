#pragma once

#include <cstdint>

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
};

}  // namespace telvari::sim
