#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/Device.h"
#include "programmers/Clock.h"
#include "programmers/Hardware.h"
#include "programmers/ProgrammerGlobals.h"
#include "programmers/ScriptedHost.h"
#include "programmers/SmartUSB.h"
#include "programmers/ThreadPriority.h"
#include "programmers/UsbBridge.h"
#include "sim/IspFirmware.h"
#include "sim/IspTargets.h"
#include "sim/SimBridge.h"

namespace telvari::test {

using Bytes = std::vector<std::uint8_t>;

// Passes every bridge write to the ISP firmware and keeps a copy of it.
class TRecordingFirmware final : public sim::TFirmwareModel {
public:
    explicit TRecordingFirmware(std::shared_ptr<sim::TIspFirmware> firmware) : Firmware(std::move(firmware)) {}
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        Writes.emplace_back(data.begin(), data.end());
        Firmware->OnWrite(data, reply);
    }
    void OnReset() override { Firmware->OnReset(); }

    std::shared_ptr<sim::TIspFirmware> Firmware;
    std::vector<Bytes> Writes;
};

// Keeps the test process at its own priority while recording what the passes ask.
class TFakePriority final : public TPriorityControl {
public:
    int Current() override { return Nice; }
    void Set(int nice) override {
        Nice = nice;
        if (nice == Lowest()) Lowered = true;
    }
    bool MayReturnTo(int) override { return true; }
    int Nice = 0;
    bool Lowered = false;
};

// A USB ISP programmer on a simulated bus with a target of the given device,
// the driver opened on it through the real bridge layer, time on a virtual clock.
class IspRig : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        RegisterProgrammerKinds();
        SetClock(&clock);
        SetBridgeBackend(&bus);
        SetPriorityControl(&priority);
    }
    void TearDown() override {
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        SetPriorityControl(nullptr);
        SetClock(nullptr);
    }

    // The device must outlive the test.
    void Open(const TDevice& device) {
        sim::TAvrTargetSpec spec = sim::TargetSpecFromDevice(device);
        if (TargetSpec) TargetSpec(spec);
        firmware = std::make_shared<sim::TIspFirmware>(spec);
        recorder = std::make_shared<TRecordingFirmware>(firmware);
        bus.AddProgrammer("QT000001", recorder);
        usb.SetHardwareName("MORVEX ISP");
        usb.SetHost(&host);
        usb.SetDevice(device);
        ASSERT_TRUE(usb.OpenProgrammer());
        usb.ConnectTarget();
        recorder->Writes.clear();
    }
    static const TDevice& Named(const char* name) { return *DeviceList().FindByName(name); }

    sim::TAvrTarget& Target() { return firmware->Target(); }
    // Every write since the last call, each one bridge write.
    std::vector<Bytes> TakeWrites() { return std::exchange(recorder->Writes, {}); }
    static THexList Image(std::uint32_t size) {
        THexList image;
        image.SetSize(size);
        return image;
    }

    // Changes the target Open builds, for devices the table does not hold.
    std::function<void(sim::TAvrTargetSpec&)> TargetSpec;
    TVirtualClock clock{1000};
    TFakePriority priority;
    sim::TSimBridge bus;
    std::shared_ptr<sim::TIspFirmware> firmware;
    std::shared_ptr<TRecordingFirmware> recorder;
    TScriptedHost host;
    TSmartUSB usb;
};

}  // namespace telvari::test
