#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "core/HexList.h"
#include "programmers/isp/SmartUsbFixture.h"
#include "programmers/timing/ThreadPriority.h"

namespace telvari::test {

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

// The USB ISP driver opened and connected to a simulated programmer whose
// target is made from the given device.
class IspRig : public SmartUsbTest {
protected:
    void SetUp() override {
        SmartUsbTest::SetUp();
        SetPriorityControl(&priority);
    }
    void TearDown() override {
        SetPriorityControl(nullptr);
        SmartUsbTest::TearDown();
    }

    // The device must outlive the test.
    void Open(const TDevice& device) {
        sim::TAvrTargetSpec spec = sim::TargetSpecFromDevice(device);
        if (TargetSpec) TargetSpec(spec);
        AddProgrammer("QT000001", spec);
        programmer->SetDevice(device);
        ASSERT_TRUE(programmer->OpenProgrammer());
        programmer->ConnectTarget();
        TakeWrites();
    }
    static const TDevice& Named(const char* name) { return DeviceNamed(name); }

    sim::TAvrTarget& Target() { return Firmware().Target(); }
    // Every bridge write since the last call.
    std::vector<Bytes> TakeWrites() { return std::exchange(Tap().Writes, {}); }
    static THexList Image(std::uint32_t size) {
        THexList image;
        image.SetSize(size);
        return image;
    }

    // Changes the target Open builds, for devices the table does not hold.
    std::function<void(sim::TAvrTargetSpec&)> TargetSpec;
    TFakePriority priority;
};

}  // namespace telvari::test
