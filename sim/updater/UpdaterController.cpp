#include "sim/updater/UpdaterController.h"

#include "core/Exceptions.h"
#include "sim/isp/IspTargets.h"

namespace telvari::sim {

namespace {

constexpr const char* ControllerName = "ATmega8515";
// Length of the stand-in for the shipped firmware.
constexpr std::size_t ShippedFirmwareSize = 4096;

}  // namespace

const TDevice& ProgrammerControllerDevice() {
    const TDevice* device = DeviceList().FindByNameAndMode(ControllerName, ModeClassicIsp);
    if (device == nullptr) throw Exception(std::string("No device ") + ControllerName + " in the device list");
    return *device;
}

std::shared_ptr<TPinTarget> MakeProgrammerController() {
    auto controller = std::make_shared<TPinTarget>(TargetSpecFromDevice(ProgrammerControllerDevice()));
    TAvrTarget& target = controller->Target();
    for (std::size_t a = 0; a < ShippedFirmwareSize && a < target.Flash().size(); ++a)
        target.Flash()[a] = static_cast<std::uint8_t>(a * 13 + 5);
    target.LowFuse() = ControllerLowFuse;
    target.HighFuse() = ControllerHighFuse;
    target.LockByte() = ControllerLockByte;
    return controller;
}

}  // namespace telvari::sim
