#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvari {

// Programmer mode mask bits. A kind's mask is a single bit, so "shares a bit"
// and "has every bit" agree for every lookup made with one.
inline constexpr std::uint16_t ModeJtag = 1;
// Names no registered kind; the firmware update dialog looks its device up with it.
inline constexpr std::uint16_t ModeClassicIsp = 2;
inline constexpr std::uint16_t ModeIsp = 4;
inline constexpr std::uint16_t ModeUpdater = 8;
inline constexpr std::uint16_t ModeUpdi = 256;
inline constexpr std::uint16_t ModeTpi = 1024;

// Delays in milliseconds. The constructor takes them in the order the device
// table lists them (erase, Flash, EEPROM), which is not the field order.
struct TTimings {
    std::uint8_t EraseDelay = 0;
    std::uint8_t EepromDelay = 0;
    std::uint8_t FlashDelay = 0;

    constexpr TTimings() = default;
    constexpr TTimings(std::uint8_t eraseDelay, std::uint8_t flashDelay, std::uint8_t eepromDelay)
        : EraseDelay(eraseDelay), EepromDelay(eepromDelay), FlashDelay(flashDelay) {}
};

// One fuse or lock byte. Commands are eight hex characters, the four bytes of a
// serial programming instruction: "??" is the data byte, "XX" is sent as 0xFF.
// Layouts are eight characters, bit 7 first: a legend letter, '0'/'1' for a
// fixed bit, or 'x' for a bit that reads back undefined.
// On UPDI devices the low-fuse object carries the FUSE02, FUSE05 and FUSE06
// defaults in WriteCommand, ReadCommand and Default instead.
struct TFuseOptions {
    std::string WriteCommand;
    std::string ReadCommand;
    std::string ReadLayout;
    std::string WriteLayout;
    std::string Default;

    TFuseOptions() = default;
    TFuseOptions(std::string writeLayout, std::string readLayout, std::string writeCommand,
                 std::string readCommand, std::string defaultBits)
        : WriteCommand(std::move(writeCommand)),
          ReadCommand(std::move(readCommand)),
          ReadLayout(std::move(readLayout)),
          WriteLayout(std::move(writeLayout)),
          Default(std::move(defaultBits)) {}

    // Whether a byte read back holds what was written: every bit the write layout
    // names and the read layout shows reads as written. Fixed bits carry no
    // setting, and bits the read shows undefined or not at all prove nothing.
    bool ReadBackHolds(std::uint8_t written, std::uint8_t read) const;
};

struct TExtFuses : TFuseOptions {
    using TFuseOptions::TFuseOptions;
};
struct THighFuses : TFuseOptions {
    using TFuseOptions::TFuseOptions;
};
struct TLockBits : TFuseOptions {
    using TFuseOptions::TFuseOptions;
};

// Set over the feature elements 0 to 47.
class TDeviceFeatures {
public:
    static constexpr unsigned Size = 48;

    constexpr TDeviceFeatures() = default;
    constexpr TDeviceFeatures(std::initializer_list<unsigned> elements) {
        for (unsigned e : elements) bits_ |= Bit(e);
    }

    constexpr bool Contains(unsigned element) const { return (bits_ & Bit(element)) != 0; }
    constexpr std::uint64_t Bits() const { return bits_; }
    constexpr bool operator==(const TDeviceFeatures&) const = default;

private:
    static constexpr std::uint64_t Bit(unsigned element) {
        return element < Size ? std::uint64_t{1} << element : 0;
    }
    std::uint64_t bits_ = 0;
};

// EEPROM values whose write cannot be data-polled.
using TNoPollValues = std::bitset<256>;

// A device's parameters for the programmer kinds of ModeMask. A record with
// mask 0 only gives the device its delays.
struct TDeviceOptions {
    std::uint16_t ModeMask = 0;
    TTimings Timings;
    std::optional<TFuseOptions> LowFuse;
    std::optional<TLockBits> LockBits;
    std::optional<TExtFuses> ExtFuse;
    std::optional<THighFuses> HighFuse;
    TDeviceFeatures Features;
    TNoPollValues NoPollValues;

    TDeviceOptions(std::uint16_t modeMask, TDeviceFeatures features, std::optional<TFuseOptions> lowFuse,
                   std::optional<TLockBits> lockBits, std::optional<TExtFuses> extFuse,
                   std::optional<THighFuses> highFuse, TTimings timings)
        : ModeMask(modeMask),
          Timings(timings),
          LowFuse(std::move(lowFuse)),
          LockBits(std::move(lockBits)),
          ExtFuse(std::move(extFuse)),
          HighFuse(std::move(highFuse)),
          Features(features) {}
};

// The fuse editor a device names. Kept as a plain value so the device data stays
// free of interface code; the fuse editors map it to their forms.
enum class TFuseEditorKind {
    BaseFuseForm,
    Atmega128f,
    F8535tiny22,
    Ftiny1011,
    Ftiny2,
    Fmega103,
    Fmega83163,
    UpdiFusesForm,
};

struct TDevice {
    std::int32_t FlashSize = 0;
    std::int32_t EepromSize = 0;
    std::string Name;
    std::uint16_t ModeMask = 0;
    // 1 means byte-wise; 0 when the table does not set it.
    std::int32_t FlashPageSize = 0;
    std::int32_t EepromPageSize = 0;
    // Choice lists, one "code : meaning" choice per line, lines joined by CR LF.
    std::string BootSizeHelp;
    std::string ClockHelp;
    std::string BodLevelHelp;
    std::string UlpOscHelp;
    // Copied from the first options record, whatever its mask.
    std::int32_t EepromDelay = 0;
    std::int32_t FlashDelay = 0;
    std::int32_t EraseDelay = 0;
    std::int32_t CalibrationBytes = 0;
    TFuseEditorKind FuseEditor = TFuseEditorKind::BaseFuseForm;
    TFuseEditorKind UpdiFuseEditor = TFuseEditorKind::UpdiFusesForm;
    // Six upper-case hex digits each.
    std::vector<std::string> Signatures;
    std::vector<TDeviceOptions> Options;

    TDevice(std::string name, std::uint16_t modeMask, std::int32_t calibrationBytes, std::int32_t flashSize,
            std::int32_t eepromSize, std::vector<TDeviceOptions> options);

    // The last record sharing a bit with the mask; none for mask 0.
    const TDeviceOptions* OptionsForMode(std::uint16_t mask) const;
    bool HasFeature(std::uint16_t mask, unsigned element) const;
    // Exact and case-sensitive.
    bool HasSignature(std::string_view signature) const;
    // All signatures joined by "-", in the order added.
    std::string GetSignatureText() const;
};

// Every built-in device in table order; read-only once built.
class TDeviceList {
public:
    void Add(TDevice device);
    TDevice& Last();
    std::size_t Count() const { return devices_.size(); }
    // Raises for an index outside 0 .. Count - 1.
    const TDevice& GetItem(std::size_t index) const;

    // Mask 0 asks for any device of that name; names compared without case.
    bool Exists(std::string_view name, std::uint16_t mask) const;
    // The first device in table order that shares a bit with the mask.
    const TDevice* FirstForMode(std::uint16_t mask) const;
    const TDevice* FindByName(std::string_view name) const;
    // The device of that name whose mask holds every bit of the given mask.
    const TDevice* FindByNameAndMode(std::string_view name, std::uint16_t mask) const;
    // Names of the devices holding every bit of the mask, sorted without case.
    std::vector<std::string> NamesForMode(std::uint16_t mask) const;

    // Appends the built-in devices.
    void Populate();

private:
    std::vector<TDevice> devices_;
};

// The process-wide device list, built on first use and never changed afterwards.
const TDeviceList& DeviceList();
// Builds the device list at start-up, before any window exists.
void DeviceObjStartup();

}  // namespace telvari
