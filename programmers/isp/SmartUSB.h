#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "programmers/bridge/UsbReceiver.h"
#include "programmers/protocol/SmartParallel.h"

namespace telvari {

// The bridge description that marks one of our programmers.
inline constexpr const char* UsbProgrammerDescription = "Quorvane TELVARI";
// Output pins of the bridge in bit-bang mode: bits 0, 3, 4, 5 and 7.
inline constexpr std::uint8_t UsbBitModeMask = 0xB9;
inline constexpr std::uint32_t UsbProgrammerBaudRate = 921600;
inline constexpr std::uint32_t UsbTransferSize = 8192;
// Reply waits are counted in eighths of a second.
inline constexpr std::int64_t MicrosecondsPerEighth = 125000;

// Target power levels of the 'q' command, by PowerSetting.
inline constexpr std::uint8_t PowerLevelOff = 0x00;
inline constexpr std::uint8_t PowerLevel5V = 0xFF;
inline constexpr std::uint8_t PowerLevel3V3 = 0xA9;

// The USB ISP programmer: the firmware protocol over the USB bridge. Also the
// base of the TPI, UPDI and updater drivers, which keep its open sequence,
// transport and settings.
class TSmartUSB : public TSmartParallel {
public:
    TSmartUSB();

    // Result of the last bridge call the driver kept.
    std::uint32_t LastBridgeStatus = 0;
    // The updater's image of the bridge pins; cleared by every open.
    std::uint8_t PortState = 0;
    // The receive batch; Receiver.TransferCount is how many of its bytes were handed out.
    TUsbReceiver Receiver;

    // Transport.
    void ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count,
                   std::uint8_t memType) override;
    std::uint8_t ReadByte() override;
    void WriteByte(std::uint8_t value) override;
    bool WaitReady() override;
    // The whole command in one bridge write; the receive batch stays as it is.
    void WriteBytes(std::span<const std::uint8_t> bytes) override;
    void PurgeReceive() override;
    TReplyLink ReplyLink() const override { return TReplyLink::UsbIsp; }
    // Flushes the bit-bang bytes built so far and reads the level of one bridge pin.
    bool ReadPin(std::uint8_t bit);

    // Link.
    bool OpenProgrammer() override;
    void CloseProgrammer() override;
    void SendReset() override;
    void SendSync() override;
    void ResetProgrammerHardware() override;
    void SetLinkType() override;
    void CheckPinShorts() override;
    void ApplyTargetPower() override;
    void TargetPowerOff() override;
    void CheckTargetVoltage() override;
    void SendParameters(bool slow) override;

    // Target connection.
    void EnterProgMode() override;
    void LeaveProgMode() override;
    void ReadSignature(std::string& sig) override;
    void ConnectTarget() override;
    void ConnectTargetEx(bool askSwap, std::string& sig) override;
    // The first step of the operations that reach the target without a connect
    // of their own: after Run, a failed reply, a reopen or a board changed the
    // target is out of programming mode, where their commands fail or read
    // nothing. Connects unless the target is in programming mode and, outside an
    // auto-program run, its chip still answers.
    virtual void EnsureProgMode();
    // Whether the chip in programming mode answers with one of the selected
    // device's signatures, read in the fewest commands.
    virtual bool SessionAnswers();
    void TestCommand() override;
    void ShowInformation(const std::string& fileVersion) override;

    // Settings.
    void SetupDialog() override;
    void LoadSettings() override;
    void SaveSettings() override;

    // Device operations where the USB link differs: page records carry word
    // addresses, fuse operations rely on programming mode and remember the
    // values, calibration bytes are read by index.
    void ProgramFlash(THexList& buffer) override;
    void ProgramEEPROM(THexList& buffer) override;
    void WriteFuseLowOrExt(std::uint8_t value, bool extended) override;
    void WriteFuseHigh(std::uint8_t value) override;
    std::uint8_t ReadFuseLowOrExt(bool extended) override;
    std::uint8_t ReadFuseHigh() override;
    void WriteLockBits(std::uint8_t value) override;
    std::uint8_t ReadLockBits() override;
    std::uint8_t ReadCalibrationByte() override;
    void ReadCalibrationBytes(int count, std::string& hex) override;

    // A signature is known when some device of the device list carries it.
    static bool SignatureKnown(const std::string& sig);

protected:
    // The reply wait in microseconds that WaitReady allows, capped; a
    // ReplyTimeout of 0 becomes the default first.
    std::int64_t ReplyWaitLimit();
    // The wait of a block read: ReplyTimeout without the cap.
    std::int64_t BlockReadLimit();
    // byLink: the UPDI link has its own text and leaves programming mode.
    [[noreturn]] void RaiseTimeout(bool byLink);
    // 's' without any speed handling: six upper-case hex digits.
    void ReadSignatureRaw(std::string& sig);
    // Power on and 'P', accepting a target that does not answer.
    void ReEnterProgModeRaw();
    void SpeedSearch(std::string& sig);

private:
    // Open steps.
    void ChooseProgrammer();
    // The bridge reset shared by the open and ResetProgrammerHardware.
    void ResetBridge();
    void SetUpBridge();
    // The identification characters the programmer sent.
    std::string Identify();
};

// The factory of the "MORVEX ISP" kind.
std::unique_ptr<TISPProgrammer> CreateDIDUVIProgrammer();

}  // namespace telvari
