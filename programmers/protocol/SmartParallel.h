#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "programmers/protocol/ISPProgrammer.h"

namespace telvari {

inline constexpr std::uint16_t ExpectedFirmwareVersion = 0x0373;
inline constexpr const char* UsbProgrammerId = "RIZUVUDUR";
inline constexpr const char* ParallelProgrammerId = "VODORERAD";
// Accepted on every link.
inline constexpr const char* CommonProgrammerId = "VORLA ISP";
inline constexpr std::uint8_t OptionByte1Base = 0x14;
inline constexpr std::uint8_t OptionByte2Base = 0x00;
inline constexpr std::uint8_t ReplyOk = '\r';
inline constexpr std::uint8_t ReplyFailed = '?';

// The column of the reply table by which a link judges the firmware's replies.
enum class TReplyLink { Parallel, UsbIsp, Jtag, Tpi, Updi };

// The fuse bytes of classic serial programming.
enum class TFuse { Low, High, Ext };
// How a paged Flash record names its page: the parallel firmware takes the page
// number, the USB firmware the page's word address.
enum class TPageAddress { PageNumber, WordAddress };

// Clock factors sent with 'O' for the speed indexes 0 to 8, and the factor a
// slow request raises a lower one to.
struct TClockTable {
    std::array<std::uint8_t, 9> Factors;
    std::uint8_t SlowFactor;
};
extern const TClockTable UsbClockTable;
extern const TClockTable ParallelClockTable;

std::uint8_t ClockFactor(const TClockTable& table, std::uint8_t sckSlowdown, bool slow);
// Reply wait in eighths of a second for a clock factor and a Flash page size.
std::uint16_t ReplyTimeoutFor(std::uint8_t factor, std::int32_t flashPageSize);

// The programmer firmware's command protocol, over transport operations that
// each link implements. No kind registers this class itself.
class TSmartParallel : public TISPProgrammer {
public:
    TSmartParallel();

    // The target is in programming mode.
    bool InProgMode = false;
    // The link expects the USB identification.
    bool UsbLink = false;
    // Bridge bit numbers of the pin roles; only the firmware updater drives them.
    std::int32_t DataOutPin = 0;
    std::int32_t ClockPin = 0;
    std::int32_t HandshakePin = 0;
    std::int32_t DataInPin = 0;
    std::int32_t EnablePin = 0;
    std::int32_t ResetPin = 0;
    // The selected programmer: connection box entry and UsbSerials slot.
    std::uint16_t PortIndex = 0;

    // Transport. Sends cmd unless it is 0, reads count bytes as characters, then
    // judges the reply.
    virtual void CommandRead(std::uint8_t cmd, int count, std::string& s);
    // Sends cmd and count (low byte first), reads count bytes into dest from
    // offset on, then judges the reply. memType chooses a memory on the UPDI and
    // TPI links.
    virtual void ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count,
                           std::uint8_t memType) = 0;
    virtual std::uint8_t ReadByte() = 0;
    virtual void WriteByte(std::uint8_t value) = 0;
    virtual void WriteCommand(std::uint8_t value) { WriteByte(value); }
    // Returns once the programmer has something to say; raises on time-out.
    virtual bool WaitReady() = 0;
    // Reads and judges the reply byte by the link's column of the reply table.
    virtual void CheckReply();
    virtual void GetExpectedID(std::string& id);

    // A whole command, command byte first. The USB links send it in one bridge
    // write; the default sends it byte by byte.
    virtual void WriteBytes(std::span<const std::uint8_t> bytes);
    // Drops whatever the programmer sent and nobody read yet. Called before a
    // failed reply raises, so the next command does not read the rest of this
    // one; links call it before they raise a time-out too.
    virtual void PurgeReceive() {}
    virtual TReplyLink ReplyLink() const { return TReplyLink::Parallel; }
    // The TPI link keeps its own locked indication; the others use DeviceLocked.
    virtual void SetLockedIndication(bool locked) { DeviceLocked = locked; }

    // Protocol.
    void SendParameters(bool slow) override;
    void SetAddress(int address);
    void LoadExtendedAddress(std::uint8_t high);
    void CheckFirmwareVersion() override;
    void ReadProgrammerID(std::string& id) override;
    void GetFirmwareFileName(std::string& name) override;
    void ErrorSignalOn() override;
    void ErrorSignalOff() override;
    bool TargetPresent() override;
    void SetupDialog() override {}
    void ShowInformation(const std::string&) override {}

    // Device operations of classic serial programming; the USB link replaces
    // the Flash and EEPROM writes and the fuse, lock and calibration operations.
    void ChipErase() override;
    void ProgramFlash(THexList& buffer) override;
    void ProgramEEPROM(THexList& buffer) override;
    void ReadFlash(THexList& buffer) override;
    void VerifyFlash(THexList& buffer, bool flag) override;
    void ReadEEPROM(THexList& buffer) override;
    void VerifyEEPROM(THexList& buffer, bool flag) override;
    void WriteFuseLowOrExt(std::uint8_t value, bool extended) override;
    void WriteFuseHigh(std::uint8_t value) override;
    std::uint8_t ReadFuseLowOrExt(bool extended) override;
    std::uint8_t ReadFuseHigh() override;
    void WriteLockBits(std::uint8_t value) override;
    std::uint8_t ReadLockBits() override;
    std::uint8_t ReadCalibrationByte() override;
    void ReadCalibrationBytes(int count, std::string& hex) override;
    void RunTarget() override;
    void ResetTarget() override;

    // Fuse and lock instructions built from the device's patterns.
    // 'F' and its reply.
    void SendFuseWrite(TFuse fuse, std::uint8_t value);
    // 'f', the fuse byte and the reply.
    std::uint8_t SendFuseRead(TFuse fuse);
    // 'L' and its reply.
    void SendLockWrite(std::uint8_t value);
    // The read operation of that fuse, as the link implements it.
    std::uint8_t ReadFuse(TFuse fuse);
    // Raise EVerifyError unless the byte read back holds what was written in every
    // bit the device's layouts let the read show.
    void CheckFuseReadBack(TFuse fuse, std::uint8_t written, std::uint8_t read) const;
    bool LockReadBackHolds(std::uint8_t written, std::uint8_t read) const;
    void CheckLockReadBack(std::uint8_t written, std::uint8_t read) const;
    // After a lock write: reads the lock byte with `read` once the chip can have
    // written it, again while it does not yet hold what was written, and raises
    // EVerifyError once the slowest chip would have written it.
    void AwaitLockReadBack(std::uint8_t written, const std::function<std::uint8_t()>& read);
    std::uint8_t& LastFuse(TFuse fuse);
    // Sends a command, reads the byte it answers and judges the reply.
    std::uint8_t Query(std::initializer_list<std::uint8_t> command);

protected:
    void ProgramFlashWith(THexList& buffer, TPageAddress addressing);
    // emptyHint goes with "EEPROM buffer is empty".
    void ProgramEEPROMWith(THexList& buffer, const char* emptyHint);

    // SendParameters with a link's clock table.
    void SendParametersWith(bool slow, const TClockTable& table);
    void Send(std::initializer_list<std::uint8_t> bytes);
    // The selected device; raises when none is.
    const TDevice& SelectedDevice() const;
    // Bank byte last sent with 'z', -1 while unknown. A link that restarts the
    // firmware sets it back to -1.
    int AddressBank = -1;
};

}  // namespace telvari
