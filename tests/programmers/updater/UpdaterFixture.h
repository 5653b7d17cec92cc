#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Device.h"
#include "core/HexList.h"
#include "programmers/isp/IspRig.h"
#include "programmers/timing/ProcessorClock.h"
#include "programmers/updater/ISPUpdate.h"
#include "sim/updater/PinTarget.h"
#include "sim/updater/UpdaterController.h"

namespace telvari::test {

// The firmware updater created through the kind registry, on a simulated bus
// whose programmers carry their own controller on the bridge's bit-bang pins,
// with a scripted window, a 2000 MHz processor and the virtual clock.
class UpdaterTest : public ::testing::Test {
public:
    void SetUp() override {
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        RegisterProgrammerKinds();
        ResetProcessorClock();
        ProcessorClock().Source = [] { return std::optional<double>(2000.0); };
        SetClock(&clock);
        SetBridgeHost(&host);
        SetPriorityControl(&priority);
        bus = std::make_unique<sim::TSimBridge>();
        SetBridgeBackend(bus.get());
    }
    void TearDown() override {
        updater.reset();
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        ResetProcessorClock();
        SetPriorityControl(nullptr);
        SetClock(nullptr);
    }

    // A programmer whose controller is made from the device; its firmware keeps what the host sent it.
    std::size_t AddProgrammer(const std::string& serial, const TDevice& controller) {
        return AddProgrammer(serial, std::make_shared<sim::TPinTarget>(sim::TargetSpecFromDevice(controller)));
    }
    std::size_t AddProgrammer(const std::string& serial,
                              std::shared_ptr<sim::TPinTarget> controller = sim::MakeProgrammerController()) {
        auto tap = std::make_shared<TTapFirmware>(std::make_shared<sim::TIspFirmware>(TargetOf("ATmega328")));
        const std::size_t id = bus->AddProgrammer(serial, tap);
        bus->Device(id).Pins = controller;
        taps.push_back(tap);
        controllers.push_back(std::move(controller));
        return id;
    }

    // The updater for a controller of that device, as the firmware update creates it.
    void MakeUpdater(const TDevice& device = sim::ProgrammerControllerDevice()) {
        std::unique_ptr<TISPProgrammer> created = CreateHardware(IndexOfHardware("UPDATER"));
        updater.reset(dynamic_cast<TISPUpdate*>(created.release()));
        ASSERT_NE(updater, nullptr);
        updater->SetHost(&host);
        updater->SetDevice(device);
        updater->SetOnProgress([this](int position, int total) {
            Progress.emplace_back(position, total);
            if (OnProgress) OnProgress(position, total);
        });
    }

    // An empty bus in place of the one before.
    void FreshBus() {
        bus = std::make_unique<sim::TSimBridge>();
        SetBridgeBackend(bus.get());
        taps.clear();
        controllers.clear();
    }

    // The updater opened on the programmer added first; what it did so far is forgotten.
    void OpenAdded(const TDevice& device = sim::ProgrammerControllerDevice()) {
        MakeUpdater(device);
        ASSERT_TRUE(updater->OpenProgrammer());
        Controller().ClearFrames();
        Pins().PinWrites.clear();
        Progress.clear();
    }
    // One programmer with a controller of that device, the updater opened on it.
    void Open(const TDevice& device = sim::ProgrammerControllerDevice()) {
        AddProgrammer("QT000001", device);
        OpenAdded(device);
    }
    // Opened and in programming mode.
    void Connect(const TDevice& device = sim::ProgrammerControllerDevice()) {
        Open(device);
        updater->ConnectTarget();
        Controller().ClearFrames();
        Pins().PinWrites.clear();
    }

    sim::TPinTarget& Controller() { return *controllers.front(); }
    sim::TAvrTarget& Target() { return Controller().Target(); }
    sim::TSimBridgeDevice& Pins() { return bus->Device(0); }
    // The instructions the controller received, as bytes shifted in.
    std::vector<Bytes> FramesIn() const {
        std::vector<Bytes> frames;
        for (const sim::TPinFrame& f : controllers.front()->Frames()) frames.emplace_back(f.In.begin(), f.In.end());
        return frames;
    }
    // Rising SCK edges in the pin writes, as the bridge drove them.
    int SckPulses() const {
        int pulses = 0;
        std::uint8_t last = 0;
        for (std::uint8_t pins : bus->Device(0).PinWrites) {
            if ((pins & 0x80) && !(last & 0x80)) ++pulses;
            last = pins;
        }
        return pulses;
    }
    static THexList Image(std::uint32_t size) {
        THexList image;
        image.SetSize(size);
        return image;
    }

    TVirtualClock clock{1};
    std::unique_ptr<sim::TSimBridge> bus;
    TScriptedHost host;
    TFakePriority priority;
    std::vector<std::shared_ptr<TTapFirmware>> taps;
    std::vector<std::shared_ptr<sim::TPinTarget>> controllers;
    std::unique_ptr<TISPUpdate> updater;
    std::vector<std::pair<int, int>> Progress;
    std::function<void(int, int)> OnProgress;
};

}  // namespace telvari::test
