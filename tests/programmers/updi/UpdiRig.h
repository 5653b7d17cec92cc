#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "programmers/isp/IspRig.h"
#include "programmers/updi/SmartUPDI.h"
#include "sim/updi/UpdiFirmware.h"

namespace telvari::test {

// Passes every byte on to the UPDI firmware and keeps each bridge write.
class TUpdiTap final : public sim::TFirmwareModel {
public:
    explicit TUpdiTap(std::shared_ptr<sim::TUpdiFirmware> inner) : Inner(std::move(inner)) {}
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        Writes.emplace_back(data.begin(), data.end());
        Inner->OnWrite(data, reply);
    }
    void OnReset() override { Inner->OnReset(); }
    std::shared_ptr<sim::TUpdiFirmware> Inner;
    std::vector<Bytes> Writes;
};

// An image of size bytes, all 0xFF.
inline THexList Image(std::uint32_t size) {
    THexList image;
    image.SetSize(size);
    return image;
}

// The three bytes from at, low byte first.
inline std::uint32_t Address24(const Bytes& command, std::size_t at) {
    return command[at] | (command[at + 1] << 8) | (static_cast<std::uint32_t>(command[at + 2]) << 16);
}

// The UPDI driver, created through the kind registry, on a simulated bus whose
// programmer runs the UPDI firmware with a target made from a device.
class UpdiRig : public SmartUsbTest {
protected:
    void SetUp() override {
        SmartUsbTest::SetUp();
        SetPriorityControl(&priority);
        programmer.reset();
        std::unique_ptr<TISPProgrammer> created = CreateHardware(IndexOfHardware("MORVEX UPDI"));
        updi.reset(dynamic_cast<TSmartUPDI*>(created.release()));
        ASSERT_NE(updi, nullptr);
        updi->SetHost(&host);
        updi->SetSettings(&settings);
        updi->SetOnProgress([this](int position, int total) { Progress.emplace_back(position, total); });
    }
    void TearDown() override {
        updi.reset();
        SetPriorityControl(nullptr);
        SmartUsbTest::TearDown();
    }

    // A fresh rig for the next case of a table.
    void StartOver() {
        TearDown();
        SetUp();
    }

    // Opens the driver for the device; the target is made from targetDevice
    // (the same device when empty) and changed by Prepare first.
    void Open(const char* device, const char* targetDevice = nullptr) {
        sim::TUpdiTargetSpec spec = sim::UpdiTargetSpecFromDevice(DeviceNamed(targetDevice ? targetDevice : device));
        if (Prepare) Prepare(spec);
        auto firmware = std::make_shared<sim::TUpdiFirmware>(spec);
        tap = std::make_shared<TUpdiTap>(firmware);
        Bus().AddProgrammer("QT000001", tap);
        updi->SetDevice(DeviceNamed(device));
        ASSERT_TRUE(updi->OpenProgrammer());
        TakeWrites();
    }
    // Opens and connects, then forgets what was sent and reported so far.
    void Connect(const char* device) {
        Open(device);
        updi->ConnectTarget();
        TakeWrites();
        Progress.clear();
    }

    sim::TUpdiFirmware& Firmware() { return *tap->Inner; }
    sim::TUpdiTarget& Target() { return Firmware().Target(); }
    std::vector<Bytes> TakeWrites() { return std::exchange(tap->Writes, {}); }
    // The writes since the last call that begin with the command letter.
    std::vector<Bytes> Commands(std::uint8_t letter) {
        std::vector<Bytes> found;
        for (Bytes& write : TakeWrites())
            if (!write.empty() && write[0] == letter) found.push_back(std::move(write));
        return found;
    }

    std::unique_ptr<TSmartUPDI> updi;
    std::shared_ptr<TUpdiTap> tap;
    std::function<void(sim::TUpdiTargetSpec&)> Prepare;
    std::vector<std::pair<int, int>> Progress;
    TFakePriority priority;
};

}  // namespace telvari::test
