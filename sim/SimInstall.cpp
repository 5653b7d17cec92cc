#include "sim/SimInstall.h"

#include <cstdlib>
#include <cstring>
#include <cstdio>

#include <algorithm>

#include "programmers/UsbBridge.h"
#include "sim/JtagFirmware.h"

namespace telvari::sim {

namespace {

// A programmer that answers the kind that opens it, with one target behind
// both firmwares. After a reset the JTAG kind's first command is its link
// probe; every other kind begins otherwise and meets the ISP firmware.
class TFirmwareByKind final : public TFirmwareModel {
public:
    explicit TFirmwareByKind(std::shared_ptr<TJtagFirmware> jtag) : jtag_(std::move(jtag)) {}

    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        if (!active_) {
            // Reset, sync and the stray byte of the JTAG open get no answer from either.
            const auto first = std::find_if(data.begin(), data.end(),
                                            [](std::uint8_t b) { return b != 0xFF && b != '+' && b != 'R'; });
            if (first == data.end()) return;
            active_ = *first == '#' || *first == '*' ? static_cast<TFirmwareModel*>(jtag_.get()) : &jtag_->Link();
        }
        active_->OnWrite(data, reply);
    }
    void OnReset() override {
        active_ = nullptr;
        jtag_->OnReset();
    }

private:
    std::shared_ptr<TJtagFirmware> jtag_;
    TFirmwareModel* active_ = nullptr;
};

std::shared_ptr<TFirmwareModel> MakeFirmwareByKind(const std::string& deviceName) {
    auto jtag = MakeJtagFirmware(deviceName);
    if (!jtag) return nullptr;
    return std::make_shared<TFirmwareByKind>(std::move(jtag));
}

// Process-wide: installed once for the whole run of the program.
TFirmwareFactory firmwareFactory = MakeFirmwareByKind;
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
    firmwareFactory = factory ? std::move(factory) : TFirmwareFactory(MakeFirmwareByKind);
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
