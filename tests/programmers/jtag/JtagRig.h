#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/HexList.h"
#include "programmers/isp/IspRig.h"
#include "programmers/jtag/AvrJtag.h"
#include "programmers/jtag/SmartJTAG.h"
#include "sim/jtag/JtagFirmware.h"

namespace telvari::test {

// Passes every byte on to the JTAG firmware and keeps what the host sent, one
// entry per bridge write.
class TJtagTap final : public sim::TFirmwareModel {
public:
    explicit TJtagTap(std::shared_ptr<sim::TJtagFirmware> inner) : Inner(std::move(inner)) {}
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        Writes.emplace_back(data.begin(), data.end());
        Inner->OnWrite(data, reply);
    }
    void OnReset() override { Inner->OnReset(); }
    std::shared_ptr<sim::TJtagFirmware> Inner;
    std::vector<Bytes> Writes;
};

// The JTAG driver, created through the kind registry, on the simulated bus of
// the USB test fixture with a JTAG programmer whose target is made from a
// device; scripted window, settings in memory, virtual clock, priority recorded.
class JtagRig : public SmartUsbTest {
protected:
    void SetUp() override {
        SmartUsbTest::SetUp();
        SetPriorityControl(&priority);
        std::unique_ptr<TISPProgrammer> created = CreateHardware(IndexOfHardware("MORVEX JTAG"));
        jtag.reset(dynamic_cast<TSmartJTAG*>(created.release()));
        ASSERT_NE(jtag, nullptr);
        jtag->SetHost(&host);
        jtag->SetSettings(&settings);
    }
    void TearDown() override {
        jtag.reset();
        ResetAVRJTAG();
        SetPriorityControl(nullptr);
        SmartUsbTest::TearDown();
    }

    // A programmer on the bus with a target of the device, changed by TargetSpec
    // when set; the driver gets the device.
    void Attach(const char* deviceName, const std::string& serial = "QT000001") {
        const TDevice& device = DeviceNamed(deviceName);
        sim::TJtagTargetSpec spec = sim::JtagTargetSpecFromDevice(device);
        if (TargetSpec) TargetSpec(spec);
        tap = std::make_shared<TJtagTap>(std::make_shared<sim::TJtagFirmware>(spec));
        Bus().AddProgrammer(serial, tap);
        jtag->SetDevice(device);
    }
    // Attached and opened; what the open sent is dropped.
    void Open(const char* deviceName) {
        Attach(deviceName);
        ASSERT_TRUE(jtag->OpenProgrammer());
        TakeWrites();
    }

    sim::TJtagFirmware& Firmware() { return *tap->Inner; }
    sim::TJtagTarget& Jtag() { return Firmware().Target(); }
    // The target's memories, fuses and lock byte.
    sim::TAvrTarget& Target() { return Jtag().Memory(); }
    std::vector<Bytes> TakeWrites() { return std::exchange(tap->Writes, {}); }
    // Every byte sent since the last TakeWrites, in order.
    Bytes TakeSent() {
        Bytes sent;
        for (const Bytes& write : TakeWrites()) sent.insert(sent.end(), write.begin(), write.end());
        return sent;
    }
    static THexList Image(std::uint32_t size) {
        THexList image;
        image.SetSize(size);
        return image;
    }

    TFakePriority priority;
    std::shared_ptr<TJtagTap> tap;
    std::unique_ptr<TSmartJTAG> jtag;
    std::function<void(sim::TJtagTargetSpec&)> TargetSpec;
};

}  // namespace telvari::test
