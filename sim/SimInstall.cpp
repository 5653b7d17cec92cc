#include "sim/SimInstall.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>

#include "programmers/ProgrammerGlobals.h"
#include "programmers/UsbBridge.h"
#include "sim/IspTargets.h"
#include "sim/JtagFirmware.h"
#include "sim/TpiTargets.h"
#include "sim/UpdaterController.h"
#include "sim/UpdiFirmware.h"

namespace telvari::sim {

namespace {

using TFirmwareMaker = std::shared_ptr<TFirmwareModel> (*)(const std::string& deviceName);

struct TLinkMaker {
    std::int32_t Link;
    TFirmwareMaker Make;
};

// The links with a firmware of their own; the ISP firmware serves every other link.
constexpr TLinkMaker LinkFirmware[] = {
    {LinkTpi, MakeTpiFirmware},
    {LinkUpdi, MakeUpdiFirmware},
    {LinkUsbJtag, MakeJtagFirmware},
};

TLinkMaker MakerForLink(std::int32_t link) {
    for (const TLinkMaker& maker : LinkFirmware)
        if (maker.Link == link) return maker;
    return {LinkUsbIsp, MakeIspFirmware};
}

// A simulated programmer plays the kind that opened it: the firmware of the
// link that the driver's open set gets the bytes. The JTAG open sets its link
// only after it has probed the programmer, so a probe as the first command
// after a reset claims the programmer for the JTAG firmware until the next
// reset. Each link's firmware is made on its first use and kept, so its target
// keeps what was written to it while kinds come and go.
class TLinkFirmware final : public TFirmwareModel {
public:
    explicit TLinkFirmware(std::string deviceName) : deviceName_(std::move(deviceName)) {}

    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        if (fresh_) {
            // Reset, sync and the stray byte of the JTAG open are no command.
            const auto first = std::find_if(data.begin(), data.end(),
                                            [](std::uint8_t b) { return b != 0xFF && b != '+' && b != 'R'; });
            if (first != data.end()) {
                fresh_ = false;
                probedForJtag_ = *first == '#' || *first == '*';
            }
        }
        if (TFirmwareModel* firmware = Current()) firmware->OnWrite(data, reply);
    }
    void OnReset() override {
        fresh_ = true;
        probedForJtag_ = false;
        for (auto& entry : firmware_)
            if (entry.second) entry.second->OnReset();
    }

private:
    TFirmwareModel* Current() {
        const TLinkMaker maker = MakerForLink(probedForJtag_ ? LinkUsbJtag : ProgrammerGlobals().LinkType);
        auto found = firmware_.find(maker.Link);
        if (found == firmware_.end()) found = firmware_.emplace(maker.Link, maker.Make(deviceName_)).first;
        return found->second.get();
    }

    std::string deviceName_;
    std::map<std::int32_t, std::shared_ptr<TFirmwareModel>> firmware_;
    bool fresh_ = true;
    bool probedForJtag_ = false;
};

std::shared_ptr<TFirmwareModel> MakeLinkFirmware(const std::string& deviceName) {
    return std::make_shared<TLinkFirmware>(deviceName);
}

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

bool InstallBridgeFromEnvironment() {
    if (Environment("TELVARI_BRIDGE", "") != "sim") return false;
    const std::string deviceName = Environment("TELVARI_SIM_DEVICE", "ATmega328");
    auto bridge = std::make_unique<TSimBridge>();
    for (int i = 0, n = ProgrammerCount(); i < n; ++i) {
        const std::size_t id = bridge->AddProgrammer(SimSerialNumber(i), firmwareFactory(deviceName));
        bridge->Device(id).Pins = MakeProgrammerController();
    }
    installed = std::move(bridge);
    SetBridgeBackend(installed.get());
    return true;
}

TSimBridge* InstalledSimBridge() { return installed.get(); }

}  // namespace telvari::sim
