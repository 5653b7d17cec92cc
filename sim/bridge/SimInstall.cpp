#include "sim/bridge/SimInstall.h"

#include <cstdlib>
#include <cstdio>

#include "sim/firmware/LinkFirmware.h"
#include "sim/updater/UpdaterController.h"

namespace telvari::sim {

namespace {

// Process-wide: installed once for the whole run of the program.
TFirmwareFactory firmwareFactory = MakeLinkFirmware;
std::unique_ptr<TSimBridge> installed;

std::string Environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

int ProgrammerCount() {
    const std::string text = Environment("TELVARI_SIM_PROGRAMMERS", "1");
    char* end = nullptr;
    const long count = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || count < 1) return 1;
    return count > 16 ? 16 : static_cast<int>(count);
}

}  // namespace

void SetSimFirmwareFactory(TFirmwareFactory factory) {
    firmwareFactory = factory ? std::move(factory) : TFirmwareFactory(MakeLinkFirmware);
}

std::string SimSerialNumber(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "QT%06d", index + 1);
    return text;
}

bool InstallBridgeFromEnvironment(void (*use)(TBridgeBackend*)) {
    if (Environment("TELVARI_BRIDGE", "") != "sim") return false;
    const std::string deviceName = Environment("TELVARI_SIM_DEVICE", "ATmega328");
    auto bridge = std::make_unique<TSimBridge>();
    for (int i = 0, n = ProgrammerCount(); i < n; ++i) {
        const std::size_t id = bridge->AddProgrammer(SimSerialNumber(i), firmwareFactory(deviceName));
        bridge->Device(id).Pins = MakeProgrammerController();
    }
    installed = std::move(bridge);
    use(installed.get());
    return true;
}

TSimBridge* InstalledSimBridge() { return installed.get(); }

}  // namespace telvari::sim
