#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "programmers/isp/SmartUSB.h"
#include "programmers/timing/RovanTimer.h"

namespace telvari {

struct TDeviceOptions;
struct TFuseOptions;

// Rewrites the programmer's own controller. The firmware on that controller
// is what gets replaced, so nothing here speaks its protocol: the bridge goes
// into bit-bang mode and the driver clocks the standard serial-programming
// instructions through the controller's RESET, SCK and MOSI pins and samples
// MISO itself. The controller stays in reset while the driver works.
class TISPUpdate : public TSmartUSB {
public:
    // Nominal bit clock.
    std::uint32_t ClockHz = 0;
    // Delay count of the sampled transfers; only the low 16 bits count.
    std::uint64_t BitDelay = 0;
    // The masks SendByte builds its pin states from.
    std::uint8_t ClockHighMask = 0;
    std::uint8_t ClockLowMask = 0;
    std::uint8_t DataOutMask = 0;
    // The last programming-enable attempt was echoed.
    bool ProgEnabled = false;
    // A Flash or EEPROM byte write has started and not ended.
    bool WriteInProgress = false;

    bool OpenProgrammer() override;
    void CloseProgrammer() override;
    void ConnectTarget() override;
    void ReadSignature(std::string& sig) override;
    void ChipErase() override;
    std::uint8_t ReadFuseLowOrExt(bool extended) override;
    std::uint8_t ReadFuseHigh() override;
    std::uint8_t ReadLockBits() override;
    void WriteFuseLowOrExt(std::uint8_t value, bool extended) override;
    void WriteFuseHigh(std::uint8_t value) override;
    void WriteLockBits(std::uint8_t value) override;
    std::uint8_t ReadCalibrationByte() override;
    void ReadCalibrationBytes(int count, std::string& hex) override;
    void RunTarget() override;

    void ProgramFlash(THexList& buffer) override;
    void VerifyFlash(THexList& buffer, bool flag) override;
    void ReadFlash(THexList& buffer) override;
    void ProgramEEPROM(THexList& buffer) override;
    void ReadEEPROM(THexList& buffer) override;
    void VerifyEEPROM(THexList& buffer, bool flag) override;

    // Pin primitives. SetPin and ClearPin change one bit of PortState and write
    // that byte to the bridge.
    void SetPin(std::uint8_t bit);
    void ClearPin(std::uint8_t bit);
    // Busy wait of count microseconds on the precise delay timer.
    void Delay(std::uint64_t count);
    // Eight clock pulses packed into one bridge write; nothing is sampled.
    void SendByte(std::uint8_t value);
    void SendBytes(std::initializer_list<std::uint8_t> bytes);
    // One byte pin change by pin change, sampling MISO at each rising clock unless noSample.
    std::uint8_t TransferByte(std::uint8_t value, bool noSample = false);
    // An instruction given as eight hex characters: "??" is value, "XX" 0xFF.
    void SendCommandPattern(const std::string& pattern, std::uint8_t value);
    // The first two bytes of a read pattern, 0x00, then the sampled answer.
    std::uint8_t ReadByPattern(const std::string& pattern);

    // Byte-level memory access.
    std::uint8_t ReadFlashByte(std::uint16_t address);
    void WriteFlashByte(std::uint16_t address, std::uint8_t value);
    void WriteFlashPage(std::span<const std::uint8_t> data, std::uint32_t address);
    std::uint8_t ReadEEPROMByte(std::uint16_t address);
    void WriteEEPROMByte(std::uint16_t address, std::uint8_t value);

private:
    // The options record of the selected device for this kind; none when the
    // device has no record for it.
    const TDeviceOptions* Options() const;
    bool HasFeature(unsigned element) const;
    // The instruction patterns of a fuse; raises when the device has none.
    const TFuseOptions& FuseOptions(TFuse fuse) const;
    const TFuseOptions& LockOptions() const;
    // One programming-enable instruction; true when it was echoed.
    bool EnableAttempt();
    // The calibration byte instruction, the first three bytes unsampled.
    std::uint8_t ReadCalibration(std::uint8_t index);
    // RESET released for 500 ms, then held again.
    void ResetPulse();
    void SetBaudRate(std::uint32_t baud);
    static void WaitMs(int ms);
    void ProgramFlashPaged(THexList& buffer);
    void ProgramFlashBytes(THexList& buffer);
    std::uint8_t FlashDelay();
    std::uint8_t EepromDelay();

    // The window's precise delay timer; made anew at each open, on the clock of the moment.
    TRovanTimer DelayTimer;
};

// The factory of the hidden "UPDATER" kind.
std::unique_ptr<TISPProgrammer> CreateUpdater();

}  // namespace telvari
