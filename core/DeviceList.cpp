#include "core/Device.h"

#include <algorithm>

#include "core/Exceptions.h"

namespace telvari {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return AsciiUpper(x) < AsciiUpper(y); });
}

bool HoldsEveryBit(std::uint16_t deviceMask, std::uint16_t mask) { return (~deviceMask & mask) == 0; }

}  // namespace

void TDeviceList::Add(TDevice device) { devices_.push_back(std::move(device)); }

TDevice& TDeviceList::Last() { return devices_.back(); }

const TDevice& TDeviceList::GetItem(std::size_t index) const {
    if (index >= devices_.size())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return devices_[index];
}

bool TDeviceList::Exists(std::string_view name, std::uint16_t mask) const {
    for (const TDevice& device : devices_) {
        if (mask != 0 && (device.ModeMask & mask) == 0) continue;
        if (SameNameIgnoringCase(device.Name, name)) return true;
    }
    return false;
}

const TDevice* TDeviceList::FirstForMode(std::uint16_t mask) const {
    for (const TDevice& device : devices_)
        if ((device.ModeMask & mask) != 0) return &device;
    return nullptr;
}

const TDevice* TDeviceList::FindByName(std::string_view name) const {
    const TDevice* found = nullptr;
    for (const TDevice& device : devices_)
        if (SameNameIgnoringCase(device.Name, name)) found = &device;
    return found;
}

const TDevice* TDeviceList::FindByNameAndMode(std::string_view name, std::uint16_t mask) const {
    const TDevice* found = nullptr;
    for (const TDevice& device : devices_)
        if (SameNameIgnoringCase(device.Name, name) && HoldsEveryBit(device.ModeMask, mask)) found = &device;
    return found;
}

std::vector<std::string> TDeviceList::NamesForMode(std::uint16_t mask) const {
    std::vector<std::string> names;
    for (const TDevice& device : devices_)
        if (HoldsEveryBit(device.ModeMask, mask)) names.push_back(device.Name);
    std::stable_sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

const TDeviceList& DeviceList() {
    static const TDeviceList list = [] {
        TDeviceList built;
        built.Populate();
        return built;
    }();
    return list;
}

void DeviceObjStartup() { DeviceList(); }

}  // namespace telvari
