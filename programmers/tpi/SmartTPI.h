#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "programmers/isp/SmartUSB.h"

namespace telvari {

// Data-space addresses of the TPI devices.
inline constexpr std::uint16_t TpiLockBitsAddress = 0x3F00;
inline constexpr std::uint16_t TpiConfigurationAddress = 0x3F40;
inline constexpr std::uint16_t TpiCalibrationAddress = 0x3F80;
inline constexpr std::uint16_t TpiFlashAddress = 0x4000;

// The TPI programmer: the USB programmer's link carrying the firmware's TPI
// command set, numbers low byte first. The firmware runs TPI itself.
class TSmartTPI : public TSmartUSB {
public:
    // The last reply said that the device is locked.
    bool TpiLocked = false;

    // Link.
    void ResetProgrammerHardware() override;
    void SetLinkType() override;
    void CheckPinShorts() override {}
    void CheckTargetVoltage() override;
    TReplyLink ReplyLink() const override { return TReplyLink::Tpi; }
    void SetLockedIndication(bool locked) override { TpiLocked = locked; }
    // Reads count bytes of Flash from offset on into dest[offset]; memType is not used.
    void ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count,
                   std::uint8_t memType) override;
    // Whether a 12 V generator is fitted; without one the 12 V pulse is switched off.
    bool Probe12V();
    // The clock command with the 12 V option.
    void SetClock();

    // Target connection.
    void EnterProgMode() override;
    void LeaveProgMode() override;
    void ReadSignature(std::string& sig) override;
    void ConnectTargetEx(bool askSwap, std::string& sig) override;
    bool SessionAnswers() override;

    // Device operations.
    void EraseAt(int address) override;
    void ChipErase() override;
    void ProgramFlash(THexList& buffer) override;
    void ReadFlash(THexList& buffer) override;
    void VerifyFlash(THexList& buffer, bool flag) override;
    void WriteFuseLowOrExt(std::uint8_t value, bool extended) override;
    std::uint8_t ReadFuseLowOrExt(bool extended) override;
    void WriteLockBits(std::uint8_t value) override;
    std::uint8_t ReadLockBits() override;
    void ReadCalibrationBytes(int count, std::string& hex) override;

    // Settings.
    void SetupDialog() override;
    void LoadSettings() override;
    void SaveSettings() override;

private:
    // A command sent a byte at a time, as the firmware takes its short commands.
    void SendEach(std::initializer_list<std::uint8_t> bytes);
    std::uint8_t ReadDataSpace(std::uint16_t address);
    // The same within an operation that made sure of programming mode already.
    std::uint8_t LoadDataSpace(std::uint16_t address);
};

// The factory of the "MORVEX TPI" kind.
std::unique_ptr<TISPProgrammer> CreateTPIProgrammer();

}  // namespace telvari
