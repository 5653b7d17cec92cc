#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "programmers/isp/SmartUSB.h"

namespace telvari {

struct TDevice;

// UPDI addresses the driver and the simulated target share.
inline constexpr std::uint32_t UpdiEepromBase = 0x1400;
inline constexpr std::uint32_t UpdiFuseBlock = 0x1280;
inline constexpr std::uint32_t UpdiDxFuseBlock = 0x1050;
inline constexpr std::uint32_t UpdiDxLockKey = 0x1040;
inline constexpr std::uint32_t UpdiSignatureRow = 0x1100;
inline constexpr std::uint32_t UpdiEbSignatureRow = 0x1080;
inline constexpr std::uint32_t UpdiUserRow = 0x1300;
inline constexpr std::uint32_t UpdiDxUserRow = 0x1080;
inline constexpr std::uint32_t UpdiEbUserRow = 0x1200;
inline constexpr std::uint32_t UpdiBootRow = 0x1100;
inline constexpr std::uint32_t UpdiBootRowSize = 64;
// The pause after a fuse-space write, and after a fuse read.
inline constexpr std::int64_t UpdiFuseWaitUs = 50000;
// The page-erase command "n" carries to the target.
inline constexpr std::uint8_t UpdiPageEraseCommand = 0x08;

// What the driver needs to know of a UPDI device, from its feature set for the
// UPDI mode mask.
struct TUpdiFamily {
    bool Mega0 = false;   // megaAVR 0-series
    bool Dx = false;      // AVR DA, DB, DD, EA and EB: fuses at 0x1050 and the lock key
    bool Ea = false;
    bool Dd = false;
    bool Eb = false;

    static TUpdiFamily Of(const TDevice& device);

    std::uint32_t FlashBase() const;
    std::uint32_t UserRowBase() const;
    std::uint32_t SignatureAddress() const { return Eb ? UpdiEbSignatureRow : UpdiSignatureRow; }
    // The signature address tried when the first gives a foreign answer.
    std::uint32_t OtherSignatureAddress() const { return Eb ? UpdiSignatureRow : UpdiEbSignatureRow; }
    // The last header byte of a Flash, EEPROM and User Row page write.
    std::uint8_t FlashWriteMode() const;
    std::uint8_t EepromWriteMode() const;
    std::uint8_t UserRowWriteMode() const { return FlashWriteMode(); }
    // AVR DA, DB and DD: the User Row is erased before it is written.
    bool ErasesUserRow() const { return Dx && !Ea && !Eb; }
};

// Memory types of the block reads.
enum : std::uint8_t {
    UpdiReadFlash = 0,
    UpdiReadEeprom = 1,
    UpdiReadUserRow = 2,
    UpdiReadEbUserRow = 3,
    UpdiReadBootRow = 4,
};

// The UPDI programmer: the programmer firmware does the UPDI work, the driver
// sends it the UPDI command set over the USB link it inherits.
class TSmartUPDI : public TSmartUSB {
public:
    TSmartUPDI() = default;

    // Link.
    void SetLinkType() override;
    void CheckPinShorts() override {}
    void CheckTargetVoltage() override;
    void ResetProgrammerHardware() override;
    TReplyLink ReplyLink() const override { return TReplyLink::Updi; }
    // Sends cmd, count and the address of memType + offset; takes the data from the
    // bridge queue into dest[offset] onwards, then judges the reply.
    void ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count,
                   std::uint8_t memType) override;

    // Programming mode.
    bool Probe12VGenerator();
    void SetUpdiOptions();
    void EnterProgMode() override;
    void LeaveProgMode() override;
    void ChipErase() override;
    void ReadSignature(std::string& sig) override;
    void ConnectTargetEx(bool askSwap, std::string& sig) override;
    bool SessionAnswers() override;

    // Fuses and lock.
    void ProgramUpdiFuses() override;
    void ReadUpdiFuses(TUpdiFuseValues& fuses) override;
    void WriteLockBits(std::uint8_t value) override;
    std::uint8_t ReadLockBits() override;

    // Memories.
    void EraseAt(int address) override;
    void ProgramFlash(THexList& buffer) override;
    void ProgramEEPROM(THexList& buffer) override;
    void ProgramUserRow(THexList& buffer) override;
    void ProgramBootRow(THexList& buffer) override;
    void ReadFlash(THexList& buffer) override;
    void ReadEEPROM(THexList& buffer) override;
    void ReadUserRow(THexList& buffer) override;
    void ReadBootRow(THexList& buffer) override;
    void VerifyFlash(THexList& buffer, bool flag) override;
    void VerifyEEPROM(THexList& buffer, bool flag) override;
    void VerifyUserRow(THexList& buffer) override;
    void VerifyBootRow(THexList& buffer) override;

    // Settings.
    void LoadSettings() override;
    void SaveSettings() override;
    void SetupDialog() override;

protected:
    TUpdiFamily Family() const;
    // Connects unless an auto-program run holds the connection.
    void ConnectUnlessAutoProgram();
    // Sends command in one write, waits up to limit microseconds for dest.size()
    // bytes and the reply, takes the bytes straight from the bridge queue and
    // judges the reply.
    void CommandReadQueued(std::span<const std::uint8_t> command, std::span<std::uint8_t> dest,
                           std::int64_t limit);
    // "(": count bytes of the fuse space from address.
    void ReadFuseBytes(std::uint32_t address, std::span<std::uint8_t> dest);
    // ReadFuseBytes, then the pause of the fuse read.
    void ReadFuseBlock(std::uint32_t address, std::span<std::uint8_t> dest);
    // ")": the bytes to the fuse space at address.
    void WriteFuseBlock(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // Reads the first count fuses of UpdiFuses back from address, and the lock
    // while it is meant to stay open, and raises EVerifyError unless every one
    // holds what was written.
    void CheckFusesReadBack(std::uint32_t address, std::size_t count);
    // "Y" or "H": one page with its header.
    void WritePage(std::uint8_t cmd, std::uint32_t address, std::uint8_t mode, std::span<const std::uint8_t> data);
    // The first `pages` pages of the image; with skipBlank those that hold only
    // 0xFF are passed over.
    void WritePages(const THexList& buffer, std::uint8_t cmd, std::uint32_t base, std::uint32_t pageSize,
                    std::uint8_t mode, std::uint16_t pages, bool skipBlank);
    std::uint32_t ReadBase(std::uint8_t memType) const;
    // Raises unless the device has a Boot Row; without one, its address holds
    // other rows that a Boot Row pass would write, read or compare in its place.
    void RequireBootRow() const;

    // One memory as a verify pass reads and reports it.
    struct TVerifyArea {
        std::uint8_t Cmd;
        std::uint8_t MemType;
        const char* LinePrefix;
        const char* Message;
    };
    // Reads size bytes of the area back and compares them with the image.
    void VerifyArea(THexList& buffer, const TVerifyArea& area, std::uint32_t size);
    // Marks every byte verified or failed, lists the first differences and raises
    // EVerifyError with their number when there are any.
    void CompareRead(THexList& buffer, std::span<const std::uint8_t> read, const char* linePrefix,
                     const char* message);
};

// The factory of the "MORVEX UPDI" kind.
std::unique_ptr<TISPProgrammer> CreateUPDIProgrammer();

}  // namespace telvari
