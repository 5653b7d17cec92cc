#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace telvari {

struct TDevice;
class TISPSettings;

// The steps of an auto-program run, in the order they run; each is kept under
// its index as key of the AUTOPROGRAM section.
enum TAutoProgramItem : int {
    apReloadFiles = 0,
    apFusesFirst,
    apReadEEPROM,
    apErase,
    apCalibration,
    apSerialNumber,
    apProgramFlash,
    apVerifyFlash,
    apProgramEEPROM,
    apVerifyEEPROM,
    apUserRow,
    apBootRow,
    apProgramFuses,
    apLockBits,
    apRun,
};

inline constexpr int AutoProgramItemCount = 15;
using TAutoProgramChecks = std::array<bool, AutoProgramItemCount>;

// The captions of the options list.
const std::array<std::string, AutoProgramItemCount>& AutoProgramCaptions();

// The fifteen keys "0" to "14", each False when absent.
TAutoProgramChecks LoadAutoProgramOptions(const TISPSettings& settings);
// Group 1 for new keys; a key read from a project keeps the project's group.
void SaveAutoProgramOptions(TISPSettings& settings, const TAutoProgramChecks& checks);
// Projects written before the fifteen-key layout kept twelve keys in another
// order; PROJECT/Version tells which layout the section holds.
TAutoProgramChecks LoadAutoProgramOptionsByVersion(const TISPSettings& settings);

// Which items the device offers with the programmer's mode mask.
TAutoProgramChecks AutoProgramAvailable(const TDevice& device, std::uint16_t mask);
// The checked items a run performs on the device: those it offers, less the
// memory steps of memories it does not have. Options kept from work with another
// device may name steps this one lacks.
TAutoProgramChecks AutoProgramSteps(const TAutoProgramChecks& checks, const TDevice& device, std::uint16_t mask);

// The steps plug-and-program performs of those a run would: it leaves the User
// Row and the Boot Row to auto program.
TAutoProgramChecks PlugAndProgSteps(TAutoProgramChecks steps);

// A status line a run shows before it starts, with its hint; an empty Message
// when there is nothing to say.
struct TAutoProgramReport {
    std::string Message;
    std::string Hint;
};
// Why a run may not start with the steps it would perform. A run with no step
// would report a board complete that nothing was done to, and a serial number
// counted on into a memory that no step programs would be used up without any
// board holding it.
TAutoProgramReport AutoProgramRefusal(const TAutoProgramChecks& steps, int serialMode);
// Which of the steps a run would perform plug-and-program leaves out, so that
// boards it reports complete are not taken for boards with those rows written.
TAutoProgramReport PlugAndProgOmission(const TAutoProgramChecks& steps);

// The options dialog's three lines about the programming speed of the current link.
struct TAutoProgramSpeedLines {
    std::string Speed;
    std::string Advice;
    std::string Explanation;
};
TAutoProgramSpeedLines AutoProgramSpeedLines(std::int32_t linkType, int sckSlowdown, int updiClock);

}  // namespace telvari
