#include "programmers/protocol/ISPProgrammer.h"

#include "core/Exceptions.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerHost.h"

namespace telvari {

TISPProgrammer::TISPProgrammer() : Host(&WindowlessHost()) {}

TISPProgrammer::~TISPProgrammer() { OnProgress = nullptr; }

void TISPProgrammer::DoProgress(int position, int total) {
    if (OnProgress) OnProgress(position, total);
}

std::uint16_t TISPProgrammer::GetHardwareId() const { return HardwareId(IndexOfHardware(HardwareName)); }

void TISPProgrammer::SetHost(TProgrammerHost* host) { Host = host ? host : &WindowlessHost(); }

void TISPProgrammer::SetDevice(const TDevice& device) { Device = &device; }

void TISPProgrammer::NotImplemented(const char* operation) const {
    throw EISPException(std::string(operation) + " is not available for this programmer", HardwareName, "");
}

// Operations a kind overrides when it has them.
void TISPProgrammer::ProgramUpdiFuses() { NotImplemented("ProgramUpdiFuses"); }
void TISPProgrammer::ReadUpdiFuses(TUpdiFuseValues&) { NotImplemented("ReadUpdiFuses"); }
void TISPProgrammer::EraseAt(int) { NotImplemented("EraseAt"); }
void TISPProgrammer::ProgramUserRow(THexList&) { NotImplemented("ProgramUserRow"); }
void TISPProgrammer::ReadUserRow(THexList&) { NotImplemented("ReadUserRow"); }
void TISPProgrammer::VerifyUserRow(THexList&) { NotImplemented("VerifyUserRow"); }
void TISPProgrammer::ProgramBootRow(THexList&) { NotImplemented("ProgramBootRow"); }
void TISPProgrammer::ReadBootRow(THexList&) { NotImplemented("ReadBootRow"); }
void TISPProgrammer::VerifyBootRow(THexList&) { NotImplemented("VerifyBootRow"); }
void TISPProgrammer::ProgramFlash(THexList&) { NotImplemented("ProgramFlash"); }
void TISPProgrammer::ProgramEEPROM(THexList&) { NotImplemented("ProgramEEPROM"); }
void TISPProgrammer::VerifyFlash(THexList&, bool) { NotImplemented("VerifyFlash"); }
void TISPProgrammer::VerifyEEPROM(THexList&, bool) { NotImplemented("VerifyEEPROM"); }
void TISPProgrammer::ReadFlash(THexList&) { NotImplemented("ReadFlash"); }
void TISPProgrammer::ReadEEPROM(THexList&) { NotImplemented("ReadEEPROM"); }
void TISPProgrammer::ChipErase() { NotImplemented("ChipErase"); }
void TISPProgrammer::ReadSignature(std::string&) { NotImplemented("ReadSignature"); }
void TISPProgrammer::GetFirmwareFileName(std::string&) { NotImplemented("GetFirmwareFileName"); }
void TISPProgrammer::SetupDialog() { NotImplemented("SetupDialog"); }
void TISPProgrammer::WriteFuseLowOrExt(std::uint8_t, bool) { NotImplemented("WriteFuseLowOrExt"); }
void TISPProgrammer::WriteFuseHigh(std::uint8_t) { NotImplemented("WriteFuseHigh"); }
void TISPProgrammer::SendReset() { NotImplemented("SendReset"); }
void TISPProgrammer::SendSync() { NotImplemented("SendSync"); }
void TISPProgrammer::WriteLockBits(std::uint8_t) { NotImplemented("WriteLockBits"); }
std::uint8_t TISPProgrammer::ReadFuseHigh() { NotImplemented("ReadFuseHigh"); }
std::uint8_t TISPProgrammer::ReadFuseLowOrExt(bool) { NotImplemented("ReadFuseLowOrExt"); }
std::uint8_t TISPProgrammer::ReadLockBits() { NotImplemented("ReadLockBits"); }
void TISPProgrammer::RunTarget() { NotImplemented("RunTarget"); }
void TISPProgrammer::ResetTarget() { NotImplemented("ResetTarget"); }
bool TISPProgrammer::OpenProgrammer() { NotImplemented("OpenProgrammer"); }
void TISPProgrammer::CloseProgrammer() { NotImplemented("CloseProgrammer"); }
void TISPProgrammer::LeaveProgMode() { NotImplemented("LeaveProgMode"); }
void TISPProgrammer::EnterProgMode() { NotImplemented("EnterProgMode"); }
void TISPProgrammer::ReadProgrammerID(std::string&) { NotImplemented("ReadProgrammerID"); }
void TISPProgrammer::ShowInformation(const std::string&) { NotImplemented("ShowInformation"); }
std::uint8_t TISPProgrammer::ReadCalibrationByte() { NotImplemented("ReadCalibrationByte"); }
void TISPProgrammer::ReadCalibrationBytes(int, std::string&) { NotImplemented("ReadCalibrationBytes"); }
void TISPProgrammer::CheckFirmwareVersion() { NotImplemented("CheckFirmwareVersion"); }
void TISPProgrammer::SetSlowTarget(bool) { NotImplemented("SetSlowTarget"); }
void TISPProgrammer::LoadSettings() { NotImplemented("LoadSettings"); }
void TISPProgrammer::SaveSettings() { NotImplemented("SaveSettings"); }
void TISPProgrammer::ErrorSignalOn() { NotImplemented("ErrorSignalOn"); }
void TISPProgrammer::ErrorSignalOff() { NotImplemented("ErrorSignalOff"); }
bool TISPProgrammer::TargetPresent() { NotImplemented("TargetPresent"); }
void TISPProgrammer::SaveLptMode() { NotImplemented("SaveLptMode"); }
void TISPProgrammer::RestoreLptMode() { NotImplemented("RestoreLptMode"); }
void TISPProgrammer::ScanLptMode() { NotImplemented("ScanLptMode"); }
void TISPProgrammer::ConnectTarget() { NotImplemented("ConnectTarget"); }
void TISPProgrammer::ConnectTargetEx(bool, std::string&) { NotImplemented("ConnectTargetEx"); }
void TISPProgrammer::SendParameters(bool) { NotImplemented("SendParameters"); }
void TISPProgrammer::TestCommand() { NotImplemented("TestCommand"); }
void TISPProgrammer::CheckSignatureSanity() { NotImplemented("CheckSignatureSanity"); }
void TISPProgrammer::ReadJTAGID(std::string&) { NotImplemented("ReadJTAGID"); }
void TISPProgrammer::ResetProgrammerHardware() { NotImplemented("ResetProgrammerHardware"); }
void TISPProgrammer::SetLinkType() { NotImplemented("SetLinkType"); }
void TISPProgrammer::CheckPinShorts() { NotImplemented("CheckPinShorts"); }
void TISPProgrammer::ApplyTargetPower() { NotImplemented("ApplyTargetPower"); }
void TISPProgrammer::TargetPowerOff() { NotImplemented("TargetPowerOff"); }
void TISPProgrammer::CheckTargetVoltage() { NotImplemented("CheckTargetVoltage"); }

}  // namespace telvari
