#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/SmartParallel.h"

namespace telvari {

// Steps that the USB ISP and the USB JTAG drivers take alike.

// Lists the programmers among the bridge devices in the window's connection
// box and selects the one to open: the one shown before when it is still
// attached, else the entry at PortIndex, else the last. Raises when there is
// no bridge device or no programmer.
void ChooseUsbProgrammer(TSmartParallel& programmer);
// Opens the programmer the connection box shows; raises, after the warning box,
// when the bridge refuses.
void OpenChosenProgrammer(TSmartParallel& programmer, std::uint32_t& lastBridgeStatus);

// 'q' with the level of PowerSetting, or with power off; then the reply.
void SendTargetPower(TSmartParallel& link, bool on);
// 'r': whether the programmer reports that the target has no voltage.
bool TargetVoltageMissing(TSmartParallel& link);

// A connect's reading of the target's signature, with its kind's own verdicts.
using TSignatureRead = std::function<std::string()>;
// The programmer's own ReadSignature as such a reading.
TSignatureRead SignatureOf(TISPProgrammer& programmer);

// The signature of the chip a connect reaches once enter has put the target
// into programming mode or, when it was there already (resumed), checked its
// voltage. A session carried over from an earlier operation need not be the
// session of the chip on the cable: a board taken off took its chip out of
// programming mode, and the board put on since was never put into it. Unless
// the chip answers with the signature of some device, programming mode is left
// and entered afresh through enter, and the signature read again.
std::string ReadSessionSignature(TSmartParallel& link, bool resumed, const std::function<void()>& enter,
                                 const TSignatureRead& read);

// A signature that is not the selected device's: the window is offered the
// device it names, or, when it names no other device, programming mode is
// entered afresh and the signature read again through readAgain and judged, so
// that sig is what the chip answers once it is in programming mode.
void JudgeOtherSignature(TSmartParallel& programmer, const TDevice& device, std::string& sig,
                         const TSignatureRead& readAgain);
// The same for a signature already found wanting, whatever device it names.
void OfferSwapOrReenter(TSmartParallel& programmer, const TDevice& device, std::string& sig,
                        const TSignatureRead& readAgain);

// Link defaults of a USB programmer: the identification it expects, the pin
// roles of the bridge, no time overrides, setup and information available.
void SetUsbLinkDefaults(TSmartParallel& programmer);

// The information dialog's programmer lines: identification and hardware
// version are added to lines; the firmware version text is the result.
std::string ReadProgrammerVersions(TSmartParallel& link, std::vector<std::string>& lines);

// The ISP Configuration dialog's values from the programmer and the globals.
TIspSetupValues IspSetupValuesOf(const TSmartParallel& programmer);
// Takes the latency text the dialog handed back; a text that is no number
// shows the error box and keeps the latency as it was.
void TakeUsbLatency(TProgrammerHost& host, const std::string& text);

}  // namespace telvari
