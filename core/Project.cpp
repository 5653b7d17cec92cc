#include "core/Project.h"

#include "core/UserRow.h"

namespace telvari {

namespace {
constexpr std::uint32_t BootRowSize = 64;
}

void TVorlaProject::SetDevice(const TDevice& device) {
    Device = &device;
    if (device.FlashSize != 0) Flash.SetSize(static_cast<std::uint32_t>(device.FlashSize));
    if (device.EepromSize != 0) {
        EEPROM.SetSize(static_cast<std::uint32_t>(device.EepromSize));
        UserRow.SetSize(UserRowSize(device));
    }
    BootRow.SetSize(BootRowSize);
}

}  // namespace telvari
