#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/Settings.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ScriptedHost.h"
#include "programmers/timing/Clock.h"
#include "sim/bridge/SimBridge.h"
#include "sim/bridge/SimInstall.h"
#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"

namespace telvari::test {

using Bytes = std::vector<std::uint8_t>;

// Passes every byte on to the ISP firmware and keeps what the host sent.
class TTapFirmware final : public sim::TFirmwareModel {
public:
    explicit TTapFirmware(std::shared_ptr<sim::TIspFirmware> inner) : Inner(std::move(inner)) {}
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        Sent.insert(Sent.end(), data.begin(), data.end());
        Writes.emplace_back(data.begin(), data.end());
        Inner->OnWrite(data, reply);
    }
    void OnReset() override { Inner->OnReset(); }
    std::shared_ptr<sim::TIspFirmware> Inner;
    Bytes Sent;
    // The same bytes, one entry per bridge write.
    std::vector<Bytes> Writes;
};

inline const TDevice& DeviceNamed(const std::string& name) {
    const TDevice* device = sim::FindSimDevice(name);
    EXPECT_NE(device, nullptr) << name;
    return *device;
}

inline sim::TAvrTargetSpec TargetOf(const std::string& deviceName) {
    return sim::TargetSpecFromDevice(DeviceNamed(deviceName));
}

// A USB ISP programmer created through the kind registry, on a simulated bus,
// with a scripted window, a settings store in memory and the virtual clock.
class SmartUsbTest : public ::testing::Test {
public:
    void SetUp() override {
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        RegisterProgrammerKinds();
        SetClock(&clock);
        SetBridgeHost(&host);
        FreshBus();
        programmer = MakeProgrammer();
    }
    void TearDown() override {
        programmer.reset();
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        SetClock(nullptr);
    }

    std::unique_ptr<TSmartUSB> MakeProgrammer() {
        std::unique_ptr<TISPProgrammer> created = CreateHardware(IndexOfHardware("MORVEX ISP"));
        auto* usb = dynamic_cast<TSmartUSB*>(created.get());
        EXPECT_NE(usb, nullptr);
        created.release();
        std::unique_ptr<TSmartUSB> result(usb);
        result->SetHost(&host);
        result->SetSettings(&settings);
        result->SetDevice(DeviceNamed("ATmega328"));
        return result;
    }

    // An empty bus in place of the one before; programmers and their bridge
    // handles start over.
    void FreshBus() {
        taps.clear();
        busOwner = std::make_unique<sim::TSimBridge>();
        SetBridgeBackend(busOwner.get());
    }
    sim::TSimBridge& Bus() { return *busOwner; }

    // A programmer on the bus whose target is made from spec.
    std::size_t AddProgrammer(const std::string& serial, const sim::TAvrTargetSpec& spec) {
        auto firmware = std::make_shared<sim::TIspFirmware>(spec);
        auto tap = std::make_shared<TTapFirmware>(firmware);
        taps.push_back(tap);
        return Bus().AddProgrammer(serial, tap);
    }
    std::size_t AddProgrammer(const std::string& serial) { return AddProgrammer(serial, TargetOf("ATmega328")); }

    // The firmware of the programmer added first.
    sim::TIspFirmware& Firmware() { return *taps.front()->Inner; }
    TTapFirmware& Tap() { return *taps.front(); }

    std::uint32_t Waiting() {
        GetFTQueueStatus();
        return UsbBridge().UsbQueueCount;
    }

    TVirtualClock clock{1000};
    std::unique_ptr<sim::TSimBridge> busOwner;
    TScriptedHost host;
    TISPSettings settings{std::filesystem::temp_directory_path() / "telvari-smartusb-unused"};
    std::vector<std::shared_ptr<TTapFirmware>> taps;
    std::unique_ptr<TSmartUSB> programmer;
};

// The two ways in which a target leaves programming mode while the link stays
// usable: Run, and the programmer opened again (as plug-and-program opens a
// replugged one).
struct TOutOfProgMode {
    const char* Name;
    bool Reopen;
};
inline constexpr TOutOfProgMode OutOfProgModeRoutes[] = {{"after Run", false}, {"after a reopen", true}};

inline void TakeOutOfProgMode(TSmartUSB& programmer, const TOutOfProgMode& route) {
    if (route.Reopen) {
        ASSERT_TRUE(programmer.OpenProgrammer());
    } else {
        programmer.RunTarget();
    }
}

// What an operation raised: the class, the message and the hint.
struct TRaised {
    enum TKind { None, Isp, NotFound, Mismatch, Other } Kind = None;
    std::string Message;
    std::string Hint;
    std::string Detail;
};

template <typename F>
TRaised Raised(F&& operation) {
    TRaised raised;
    try {
        operation();
    } catch (const EISPException& e) {
        raised = {TRaised::Isp, e.Message(), e.Hint, e.Detail};
    } catch (const ETargetNotFound& e) {
        raised = {TRaised::NotFound, e.Message(), e.Hint, ""};
    } catch (const EFirmwareMisMatch& e) {
        raised = {TRaised::Mismatch, e.Message(), "", ""};
    } catch (const Exception& e) {
        raised = {TRaised::Other, e.Message(), "", ""};
    }
    return raised;
}

}  // namespace telvari::test
