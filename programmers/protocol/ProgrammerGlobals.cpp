#include "programmers/protocol/ProgrammerGlobals.h"

namespace telvari {

namespace {

TProgrammerGlobals globals;

}  // namespace

TProgrammerGlobals& ProgrammerGlobals() { return globals; }

void ResetProgrammerGlobals() { globals = TProgrammerGlobals{}; }

}  // namespace telvari
