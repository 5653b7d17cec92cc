#pragma once

#include "programmers/protocol/ProgrammerHost.h"

namespace telvari {

class TSmartUSB;

// Steps the UPDI and TPI programmers take alike: their firmware judges the
// target voltage and probes the 12 V generator the same way, and both kinds
// share the UPDI Setup dialog.

// "r" unless the programmer powers the target; raises when the answer is no carriage return.
void CheckTargetVoltageByReply(TSmartUSB& link);
// 0xA3: whether a 12 V generator is fitted; without one the 12 V pulse is switched off.
bool ProbeGenerator(TSmartUSB& link);
// The connect's entry into programming mode, or only the voltage check when the
// target is in it. A target not found is reported locked when locked says so
// after the failure, else as no target with noTargetHint.
void EnterForConnect(TSmartUSB& link, const bool& locked, const char* noTargetHint);

// Whether the chip in programming mode answers the signature read with a good
// reply and one of the selected device's signatures.
bool ChipAnswers(TSmartUSB& link);

// Shows the UPDI Setup dialog with the programmer's values and takes back the
// clock, the power and the 12 V wish; Cancel raises the silent abort.
TUpdiSetupValues RunUpdiSetup(TSmartUSB& link);
// Reopens the link when the dialog changed how it runs.
void ReopenIfLinkChanged(TSmartUSB& link, const TUpdiSetupValues& values);

}  // namespace telvari
