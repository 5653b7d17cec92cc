#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/UpdiFuseValues.h"

namespace telvari {

class TISPSettings;
class THexList;
class TProgrammerHost;
struct TDevice;

// Progress of a driver pass: -1 in either value leaves the bar as it is,
// Position 0 resets it, otherwise Total is the bar's maximum. The receiver may
// raise to abort; the exception leaves the driver operation unchanged.
using TProgressEvent = std::function<void(int position, int total)>;

// What ProgramUpdiFuses read back of the bytes it wrote. A device that a write
// locks cannot be read from then on: its lock is never read back, and where the
// lock went out with the fuses, neither are they. A lock meant to leave the
// device open is read back with the fuses (AllWritten).
enum class TUpdiFuseReadBack { AllWritten, FusesOnly, Nothing };

// The abstract programmer: every device operation the window runs is one of its
// virtual operations. An operation that a kind does not implement raises
// EISPException saying so.
class TISPProgrammer {
public:
    TISPProgrammer();
    virtual ~TISPProgrammer();
    TISPProgrammer(const TISPProgrammer&) = delete;
    TISPProgrammer& operator=(const TISPProgrammer&) = delete;

    // Parallel-port extended control register value, kept for the settings.
    std::uint8_t EcrValue = 0;
    // Write delays in ms sent instead of the device's own; 0 uses the device's.
    std::uint8_t FlashTimeOverride = 0;
    std::uint8_t EepromTimeOverride = 0;
    // An auto-program run keeps the target connected between its steps.
    bool InAutoProgram = false;
    // The next signature read searches for the fastest working clock.
    bool SpeedSearchPending = false;
    // The selected device, owned by the device list; none until SetDevice.
    const TDevice* Device = nullptr;
    TProgressEvent OnProgress;
    // Registry name of the kind (upper case) and the settings section.
    std::string HardwareName;
    bool HasOptions = false;
    bool HasInformation = false;
    TISPSettings* Settings = nullptr;
    std::uint8_t UpdiClock = 0;
    bool Pulse12V = false;
    bool Has12VGenerator = false;
    // The next settings command carries the erase option bit.
    bool ErasePending = false;
    // A locked UPDI target is recorded in DeviceLocked instead of failing.
    bool AllowLocked = false;
    bool Need12V = false;
    // Six hex digits last read by ConnectTargetEx.
    std::string LastSignature;
    bool IsOpen = false;
    TUpdiFuseValues UpdiFuses;
    std::uint8_t LastLowFuse = 0;
    std::uint8_t LastHighFuse = 0;
    std::uint8_t LastExtFuse = 0;
    std::uint8_t LastLockByte = 0;
    std::uint32_t SignatureAddress = 0;
    bool DeviceLocked = false;
    TUpdiFuseReadBack UpdiFusesReadBack = TUpdiFuseReadBack::AllWritten;
    // The window the driver reaches; a windowless stand-in until SetHost.
    TProgrammerHost* Host;

    void DoProgress(int position, int total);
    // The kind's mode mask from the registry; raises for an unregistered name.
    std::uint16_t GetHardwareId() const;

    void SetHasOptions(bool value) { HasOptions = value; }
    void SetHasInformation(bool value) { HasInformation = value; }
    void SetHardwareName(const std::string& name) { HardwareName = name; }
    void SetOnProgress(TProgressEvent event) { OnProgress = std::move(event); }
    void SetSettings(TISPSettings* store) { Settings = store; }
    // nullptr gives the windowless stand-in.
    void SetHost(TProgrammerHost* host);

    virtual void SetDevice(const TDevice& device);
    virtual void ProgramUpdiFuses();
    virtual void ReadUpdiFuses(TUpdiFuseValues& fuses);
    virtual void EraseAt(int address);
    virtual void ProgramUserRow(THexList& buffer);
    virtual void ReadUserRow(THexList& buffer);
    virtual void VerifyUserRow(THexList& buffer);
    virtual void ProgramBootRow(THexList& buffer);
    virtual void ReadBootRow(THexList& buffer);
    virtual void VerifyBootRow(THexList& buffer);
    virtual void ProgramFlash(THexList& buffer);
    virtual void ProgramEEPROM(THexList& buffer);
    // flag is passed on by the callers and used by no kind.
    virtual void VerifyFlash(THexList& buffer, bool flag);
    virtual void VerifyEEPROM(THexList& buffer, bool flag);
    virtual void ReadFlash(THexList& buffer);
    virtual void ReadEEPROM(THexList& buffer);
    virtual void ChipErase();
    virtual void ReadSignature(std::string& sig);
    virtual void GetFirmwareFileName(std::string& name);
    // Cancel raises EAbort.
    virtual void SetupDialog();
    virtual void WriteFuseLowOrExt(std::uint8_t value, bool extended);
    virtual void WriteFuseHigh(std::uint8_t value);
    virtual void SendReset();
    virtual void SendSync();
    virtual void WriteLockBits(std::uint8_t value);
    virtual std::uint8_t ReadFuseHigh();
    virtual std::uint8_t ReadFuseLowOrExt(bool extended);
    virtual std::uint8_t ReadLockBits();
    virtual void RunTarget();
    virtual void ResetTarget();
    virtual bool OpenProgrammer();
    virtual void CloseProgrammer();
    virtual void LeaveProgMode();
    virtual void EnterProgMode();
    virtual void ReadProgrammerID(std::string& id);
    virtual void ShowInformation(const std::string& fileVersion);
    virtual std::uint8_t ReadCalibrationByte();
    virtual void ReadCalibrationBytes(int count, std::string& hex);
    virtual void CheckFirmwareVersion();
    virtual void SetSlowTarget(bool slow);
    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual void ErrorSignalOn();
    virtual void ErrorSignalOff();
    virtual bool TargetPresent();
    virtual void SaveLptMode();
    virtual void RestoreLptMode();
    virtual void ScanLptMode();
    virtual void ConnectTarget();
    virtual void ConnectTargetEx(bool askSwap, std::string& sig);
    virtual void SendParameters(bool slow);
    virtual void TestCommand();
    virtual void CheckSignatureSanity();
    virtual void ReadJTAGID(std::string& id);
    virtual void ResetProgrammerHardware();
    virtual void SetLinkType();
    virtual void CheckPinShorts();
    virtual void ApplyTargetPower();
    virtual void TargetPowerOff();
    virtual void CheckTargetVoltage();

protected:
    [[noreturn]] void NotImplemented(const char* operation) const;
};

}  // namespace telvari
