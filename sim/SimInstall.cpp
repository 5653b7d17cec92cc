#include "sim/SimInstall.h"

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>

#include "programmers/ProgrammerGlobals.h"
#include "programmers/UsbBridge.h"
#include "sim/IspTargets.h"
#include "sim/UpdiFirmware.h"

namespace telvari::sim {

namespace {

// The firmware of each link; the ISP firmware answers every other one.
const std::map<std::int32_t, TFirmwareFactory>& LinkFirmwares() {
    static const std::map<std::int32_t, TFirmwareFactory> firmwares = {
        {LinkUpdi, MakeUpdiFirmware},
    };
    return firmwares;
}

class TLinkFirmware final : public TFirmwareModel {
public:
    explicit TLinkFirmware(std::string deviceName) : deviceName_(std::move(deviceName)) {}

    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        if (TFirmwareModel* firmware = Current()) firmware->OnWrite(data, reply);
    }
    void OnReset() override {
        for (auto& [link, firmware] : made_)
            if (firmware) firmware->OnReset();
    }

private:
    TFirmwareModel* Current() {
        const auto found = LinkFirmwares().find(ProgrammerGlobals().LinkType);
        const std::int32_t link = found == LinkFirmwares().end() ? LinkNone : found->first;
        auto [slot, fresh] = made_.try_emplace(link);
        if (fresh) slot->second = link == LinkNone ? MakeIspFirmware(deviceName_) : found->second(deviceName_);
        return slot->second.get();
    }

    std::string deviceName_;
    // Each firmware keeps its target across the kinds that open the programmer in turn.
    std::map<std::int32_t, std::shared_ptr<TFirmwareModel>> made_;
};

// Process-wide: installed once for the whole run of the program.
TFirmwareFactory firmwareFactory = MakeProgrammerFirmware;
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
    firmwareFactory = factory ? std::move(factory) : TFirmwareFactory(MakeProgrammerFirmware);
}

std::shared_ptr<TFirmwareModel> MakeProgrammerFirmware(const std::string& deviceName) {
    return std::make_shared<TLinkFirmware>(deviceName);
}

std::string SimSerialNumber(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "QT%06d", index + 1);
    return text;
}

bool InstallBridgeFromEnvironment() {
    if (Environment("TELVARI_BRIDGE", "") != "sim") return false;
    const std::string deviceName = Environment("TELVARI_SIM_DEVICE", "ATmega328");
    auto bridge = std::make_unique<TSimBridge>();
    for (int i = 0, n = ProgrammerCount(); i < n; ++i)
        bridge->AddProgrammer(SimSerialNumber(i), firmwareFactory(deviceName));
    installed = std::move(bridge);
    SetBridgeBackend(installed.get());
    return true;
}

TSimBridge* InstalledSimBridge() { return installed.get(); }

}  // namespace telvari::sim
