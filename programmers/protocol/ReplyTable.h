#pragma once

#include <cstdint>

#include "programmers/protocol/SmartParallel.h"

namespace telvari {

inline constexpr const char* CommunicationFailed = "ISP Communication failed - check USB lead and click Reset";

enum class TReplyError {
    None,
    CheckSum,            // EBadCheckSum
    Verify,              // EVerifyError
    TargetNotFound,      // ETargetNotFound
    LockedUnlessAllowed, // ETargetNotFound unless AllowLocked is set
    Communication,       // EISPException with the kind's name as detail
};

// What one "?" code does on one link.
struct TReplyAction {
    TReplyError Error = TReplyError::None;
    const char* Message = "";
    const char* Hint = "";
    // The hint is followed by the code in decimal.
    bool HintWithCode = false;
    bool ClearsErasePending = false;
    bool SetsLocked = false;
};

// One link's column of the reply table.
struct TReplyColumn {
    // Waits for the programmer before the reply byte is read.
    bool WaitFirst = false;
    // Clears the locked indication before the reply byte is read.
    bool ClearsLocked = false;
    // Hint of the failure when the first byte is neither CR nor "?".
    const char* BadFirstByteHint = "";
    // The actions for '$', 'C', 'V', 'L', 'S' and every other code.
    TReplyAction Codes[6];

    const TReplyAction& ActionFor(std::uint8_t code) const;
};

const TReplyColumn& ReplyColumn(TReplyLink link);

}  // namespace telvari
