#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "programmers/bridge/BridgeBackend.h"
#include "sim/bridge/BridgeChip.h"

namespace telvari::sim {

inline constexpr const char* ProgrammerDescription = "Quorvane TELVARI";

// One USB bridge device on the simulated bus; the chip part is its far side.
struct TSimBridgeDevice : TBridgeChip {
    std::string Description;
    std::string SerialNumber;
    std::array<std::uint8_t, 64> UserArea{};
    bool Plugged = true;

    // State while it runs; a new open starts it over.
    bool Open = false;
    std::uint8_t Latency = 16;
    std::uint32_t InTransferSize = 0;
    std::uint32_t OutTransferSize = 0;

    // Bridge calls that moved bytes, for the transfer figures of the benchmarks.
    std::uint64_t WriteCalls = 0;
    std::uint64_t ReadCalls = 0;
};

// A USB bus with bridge devices attached, behaving like the bridge library:
// listing by index, open by serial number, serial bytes both ways to the
// firmware model, bit-bang pins and the EEPROM user area.
class TSimBridge final : public TBridgeBackend {
public:
    // A programmer with the programmer description; its id is returned.
    std::size_t AddProgrammer(const std::string& serialNumber, std::shared_ptr<TFirmwareModel> firmware = {});
    // A bridge device of some other product.
    std::size_t AddForeignDevice(const std::string& description, const std::string& serialNumber);
    TSimBridgeDevice& Device(std::size_t id) { return *devices_.at(id); }
    std::size_t DeviceCountAll() const { return devices_.size(); }
    // An unplugged device disappears from the list; an open handle to it fails
    // from then on, also once the device is plugged in again as a new device.
    void Unplug(std::size_t id);
    void Plug(std::size_t id);

    TBridgeStatus DeviceCount(std::uint32_t& count) override;
    TBridgeStatus SerialNumberByIndex(std::uint32_t index, std::span<char> buffer) override;
    TBridgeStatus DescriptionByIndex(std::uint32_t index, std::span<char> buffer) override;
    TBridgeStatus OpenBySerialNumber(const char* serial, TBridgeHandle& handle) override;
    TBridgeStatus Close(TBridgeHandle handle) override;
    TBridgeStatus Read(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) override;
    TBridgeStatus Write(TBridgeHandle handle, std::span<const std::uint8_t> data, std::uint32_t& done) override;
    TBridgeStatus QueueStatus(TBridgeHandle handle, std::uint32_t& count) override;
    TBridgeStatus PurgeTransmit(TBridgeHandle handle) override;
    TBridgeStatus ResetDevice(TBridgeHandle handle) override;
    TBridgeStatus ResetPort(TBridgeHandle handle) override;
    TBridgeStatus SetBaudRate(TBridgeHandle handle, std::uint32_t baud) override;
    TBridgeStatus SetLatencyTimer(TBridgeHandle handle, std::uint8_t milliseconds) override;
    TBridgeStatus SetUsbParameters(TBridgeHandle handle, std::uint32_t inSize, std::uint32_t outSize) override;
    TBridgeStatus SetBitMode(TBridgeHandle handle, std::uint8_t mask, std::uint8_t mode) override;
    TBridgeStatus GetBitMode(TBridgeHandle handle, std::uint8_t& pins) override;
    TBridgeStatus ReadUserArea(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) override;

private:
    std::vector<TSimBridgeDevice*> Listed();
    // The device of an open handle; status says why there is none.
    TSimBridgeDevice* Find(TBridgeHandle handle, TBridgeStatus& status);

    std::vector<std::unique_ptr<TSimBridgeDevice>> devices_;
    std::map<TBridgeHandle, std::size_t> handles_;
    // Handles whose device was unplugged while they were open.
    std::set<TBridgeHandle> dead_;
    TBridgeHandle nextHandle_ = 1;
};

}  // namespace telvari::sim
