#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvari {

// The lock modes of the classic editors' lock selector, in item order. T is lock
// bit LB1, U is LB2.
enum class TLockMode { NoProtection = 0, NoFurtherWrites = 1, NoFurtherReadsOrWrites = 2 };

inline constexpr char LockLetterLB1 = 'T';
inline constexpr char LockLetterLB2 = 'U';

inline constexpr std::array<std::string_view, 3> LockModeTexts = {
    "Mode 1 - No Protection",
    "Mode 2 - No Further Writes",
    "Mode 3 - No Further Reads or Writes",
};

// What decoding a lock byte asks of the selector.
struct TLockDecode {
    enum class TAction { Select, Keep, Clear };
    TAction Action = TAction::Keep;
    TLockMode Mode = TLockMode::NoProtection;
};

// LB2 programmed alone is no lock mode and keeps the selection; a malformed bit
// string or template clears it.
TLockDecode DecodeLockMode(std::string_view lockTemplate, std::string_view bits);

// The template with T and U set for the mode (none counts as mode 1); the other
// letters are left for the caller.
std::string EncodeLockMode(std::string_view lockTemplate, std::optional<TLockMode> mode);

}  // namespace telvari
