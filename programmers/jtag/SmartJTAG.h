#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "programmers/bridge/UsbReceiver.h"
#include "programmers/protocol/SmartParallel.h"

namespace telvari {

// The USB JTAG programmer: the firmware protocol over the USB bridge, with the
// commands collected in the transmit buffer until the next read, so that a
// command and its arguments leave in one bridge write. Every JTAG sequence runs
// on the AVR JTAG object (AvrJtag.h); this object runs the link commands.
class TSmartJTAG : public TSmartParallel {
public:
    TSmartJTAG();

    // Result of the last bridge call the driver kept.
    std::uint32_t LastBridgeStatus = 0;
    // Bytes waiting in the transmit buffer.
    std::uint32_t PendingCount = 0;
    // The receive batch; Receiver.TransferCount is how many of its bytes were handed out.
    TUsbReceiver Receiver;

    // Transport.
    void WriteByte(std::uint8_t value) override;
    // Flushes what is pending, then hands out received bytes.
    std::uint8_t ReadByte() override;
    // Up to 2 s for received bytes; window events do not run meanwhile.
    bool WaitReady() override;
    void ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count,
                   std::uint8_t memType) override;
    void PurgeReceive() override;
    TReplyLink ReplyLink() const override { return TReplyLink::Jtag; }

    // Link.
    bool OpenProgrammer() override;
    void CloseProgrammer() override;
    void SendReset() override;
    void SendSync() override;
    void ResetProgrammerHardware() override;
    void ApplyTargetPower() override;
    void TargetPowerOff() override;
    // 'r': raises when the programmer reports no target voltage.
    void CheckTargetVoltage() override;
    void SaveLptMode() override {}
    void RestoreLptMode() override {}
    void CheckSignatureSanity() override {}

    // Target connection.
    void EnterProgMode() override;
    void LeaveProgMode() override;
    void ReadSignature(std::string& sig) override;
    void ConnectTarget() override;
    void ConnectTargetEx(bool askSwap, std::string& sig) override;
    // The target's IDCODE as text; the line also goes to the status list.
    void ReadJTAGID(std::string& id) override;
    void ShowInformation(const std::string& fileVersion) override;

    // Settings.
    void LoadSettings() override;
    void SaveSettings() override;
    void SetupDialog() override;

    // Device operations.
    void ChipErase() override;
    void ProgramFlash(THexList& buffer) override;
    void ReadFlash(THexList& buffer) override;
    void VerifyFlash(THexList& buffer, bool flag) override;
    void ProgramEEPROM(THexList& buffer) override;
    void ReadEEPROM(THexList& buffer) override;
    void VerifyEEPROM(THexList& buffer, bool flag) override;
    std::uint8_t ReadFuseLowOrExt(bool extended) override;
    std::uint8_t ReadFuseHigh() override;
    void WriteFuseLowOrExt(std::uint8_t value, bool extended) override;
    void WriteFuseHigh(std::uint8_t value) override;
    std::uint8_t ReadLockBits() override;
    void WriteLockBits(std::uint8_t value) override;
    std::uint8_t ReadCalibrationByte() override;
    void ReadCalibrationBytes(int count, std::string& hex) override;

protected:
    // Sends the pending bytes in one bridge write.
    void Flush();

private:
    // Open steps.
    void ResetBridge();
    void ProbeLink();
    // The identification characters; raises when neither accepted one came.
    void Identify(const std::string& expected);
    // Connect, unless an auto-program run is connected already.
    void ConnectUnlessAutoProgram();
    // Leave, unless an auto-program run keeps the target in programming mode.
    void LeaveUnlessAutoProgram();
    // The fuse operations' entry, afresh each time; outside an auto-program run
    // the signature is read and judged as a connect does.
    void EnterForFuses();
};

// The factory of the "MORVEX JTAG" kind: makes a fresh AVR JTAG object first.
std::unique_ptr<TISPProgrammer> CreateUSBJTAGProgrammer();

}  // namespace telvari
