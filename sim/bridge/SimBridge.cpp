#include "sim/bridge/SimBridge.h"

#include <algorithm>
#include <cstring>

namespace telvari::sim {

namespace {

TBridgeStatus CopyText(const std::string& text, std::span<char> buffer) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::copy_n(text.begin(), std::min(text.size(), buffer.size()), buffer.begin());
    return BRIDGE_OK;
}

}  // namespace

std::size_t TSimBridge::AddProgrammer(const std::string& serialNumber, std::shared_ptr<TFirmwareModel> firmware) {
    auto device = std::make_unique<TSimBridgeDevice>();
    device->Description = ProgrammerDescription;
    device->SerialNumber = serialNumber;
    device->Firmware = std::move(firmware);
    devices_.push_back(std::move(device));
    return devices_.size() - 1;
}

std::size_t TSimBridge::AddForeignDevice(const std::string& description, const std::string& serialNumber) {
    auto device = std::make_unique<TSimBridgeDevice>();
    device->Description = description;
    device->SerialNumber = serialNumber;
    devices_.push_back(std::move(device));
    return devices_.size() - 1;
}

void TSimBridge::Unplug(std::size_t id) {
    TSimBridgeDevice& device = Device(id);
    device.Plugged = false;
    device.Open = false;
    device.Received.clear();
    for (auto it = handles_.begin(); it != handles_.end();) {
        if (it->second != id) {
            ++it;
            continue;
        }
        dead_.insert(it->first);
        it = handles_.erase(it);
    }
}

void TSimBridge::Plug(std::size_t id) { Device(id).Plugged = true; }

std::vector<TSimBridgeDevice*> TSimBridge::Listed() {
    std::vector<TSimBridgeDevice*> listed;
    for (auto& device : devices_)
        if (device->Plugged) listed.push_back(device.get());
    return listed;
}

TSimBridgeDevice* TSimBridge::Find(TBridgeHandle handle, TBridgeStatus& status) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        status = dead_.contains(handle) ? BRIDGE_DEVICE_NOT_FOUND : BRIDGE_INVALID_HANDLE;
        return nullptr;
    }
    status = BRIDGE_OK;
    return devices_[it->second].get();
}

TBridgeStatus TSimBridge::DeviceCount(std::uint32_t& count) {
    count = static_cast<std::uint32_t>(Listed().size());
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::SerialNumberByIndex(std::uint32_t index, std::span<char> buffer) {
    const auto listed = Listed();
    if (index >= listed.size()) return BRIDGE_DEVICE_NOT_FOUND;
    return CopyText(listed[index]->SerialNumber, buffer);
}

TBridgeStatus TSimBridge::DescriptionByIndex(std::uint32_t index, std::span<char> buffer) {
    const auto listed = Listed();
    if (index >= listed.size()) return BRIDGE_DEVICE_NOT_FOUND;
    return CopyText(listed[index]->Description, buffer);
}

TBridgeStatus TSimBridge::OpenBySerialNumber(const char* serial, TBridgeHandle& handle) {
    for (std::size_t id = 0; id < devices_.size(); ++id) {
        TSimBridgeDevice& device = *devices_[id];
        if (!device.Plugged || device.SerialNumber != serial) continue;
        if (device.Open) return BRIDGE_DEVICE_NOT_OPENED;
        device.Open = true;
        device.PowerUp();
        handle = nextHandle_++;
        handles_[handle] = id;
        return BRIDGE_OK;
    }
    return BRIDGE_DEVICE_NOT_FOUND;
}

TBridgeStatus TSimBridge::Close(TBridgeHandle handle) {
    if (dead_.erase(handle) != 0) return BRIDGE_OK;
    auto it = handles_.find(handle);
    if (it == handles_.end()) return BRIDGE_INVALID_HANDLE;
    devices_[it->second]->Open = false;
    handles_.erase(it);
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::Read(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) {
    done = 0;
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    ++device->ReadCalls;
    const std::size_t n = std::min(dest.size(), device->Received.size());
    std::copy_n(device->Received.begin(), n, dest.begin());
    device->Received.erase(device->Received.begin(), device->Received.begin() + static_cast<std::ptrdiff_t>(n));
    done = static_cast<std::uint32_t>(n);
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::Write(TBridgeHandle handle, std::span<const std::uint8_t> data, std::uint32_t& done) {
    done = 0;
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    ++device->WriteCalls;
    device->Write(data);
    done = static_cast<std::uint32_t>(data.size());
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::QueueStatus(TBridgeHandle handle, std::uint32_t& count) {
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    count = static_cast<std::uint32_t>(device->Received.size());
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::PurgeTransmit(TBridgeHandle handle) {
    // Writes reach the firmware at once, so nothing ever waits to be sent.
    TBridgeStatus status;
    Find(handle, status);
    return status;
}

TBridgeStatus TSimBridge::ResetDevice(TBridgeHandle handle) {
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (device) device->Restart();
    return status;
}

TBridgeStatus TSimBridge::ResetPort(TBridgeHandle handle) {
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    device->PortReset();
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::SetBaudRate(TBridgeHandle handle, std::uint32_t baud) {
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    if (baud == 0 || baud > 3000000) return BRIDGE_INVALID_BAUD_RATE;
    device->BaudRate = baud;
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::SetLatencyTimer(TBridgeHandle handle, std::uint8_t milliseconds) {
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    if (milliseconds == 0) return BRIDGE_INVALID_PARAMETER;
    device->Latency = milliseconds;
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::SetUsbParameters(TBridgeHandle handle, std::uint32_t inSize, std::uint32_t outSize) {
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    device->InTransferSize = inSize;
    device->OutTransferSize = outSize;
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::SetBitMode(TBridgeHandle handle, std::uint8_t mask, std::uint8_t mode) {
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    if (mode != BRIDGE_MODE_RESET && mode != BRIDGE_MODE_ASYNC_BITBANG) return BRIDGE_INVALID_PARAMETER;
    device->SetBitMode(mask, mode);
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::GetBitMode(TBridgeHandle handle, std::uint8_t& pins) {
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    pins = device->ReadPins();
    return BRIDGE_OK;
}

TBridgeStatus TSimBridge::ReadUserArea(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) {
    done = 0;
    TBridgeStatus status;
    TSimBridgeDevice* device = Find(handle, status);
    if (!device) return status;
    const std::size_t n = std::min(dest.size(), device->UserArea.size());
    std::copy_n(device->UserArea.begin(), n, dest.begin());
    done = static_cast<std::uint32_t>(n);
    return BRIDGE_OK;
}

}  // namespace telvari::sim
