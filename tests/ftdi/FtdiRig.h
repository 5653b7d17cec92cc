#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ftdi/EmulatedFt232r.h"
#include "programmers/isp/SmartUsbFixture.h"
#include "usb/StandInUsb.h"

namespace telvari::test {

// A USB device of another maker, which libftdi1 must pass over.
class TForeignUsbDevice final : public usbstandin::TUsbFunction {
public:
    usbstandin::TUsbIdentity Identity() const override {
        return {0x046D, 0xC077, 0x7200, "Logi", "USB Optical Mouse", "", 8};
    }
    int Control(std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, std::span<std::uint8_t>) override {
        return -9;  // LIBUSB_ERROR_PIPE: a mouse stalls vendor requests
    }
    int BulkOut(std::uint8_t, std::span<const std::uint8_t>) override { return -9; }
    int BulkIn(std::uint8_t, std::span<std::uint8_t>) override { return -9; }
};

// One emulated bridge on the stand-in bus.
struct TPluggedBridge {
    std::shared_ptr<TEmulatedFt232r> Chip;
    std::size_t Port = 0;
};

// The drivers over the real libftdi1 backend, which runs over the stand-in
// libusb with emulated FT232R bridges; the rest as in the USB driver tests:
// a scripted window, settings in memory and the virtual clock.
class FtdiRig : public SmartUsbTest {
public:
    void SetUp() override {
        SmartUsbTest::SetUp();
        usbstandin::UnplugAll();
        SetBridgeBackend(nullptr);
    }
    void TearDown() override {
        if (UsbBridge().UsbHandle != 0) CloseFTDevice();
        SmartUsbTest::TearDown();
        usbstandin::UnplugAll();
    }

    // A bridge with the given description and serial number behind which sits
    // the firmware, with the pin circuit on its bit-bang pins.
    TPluggedBridge Plug(const std::string& description, const std::string& serial,
                        std::shared_ptr<sim::TFirmwareModel> firmware = {},
                        std::shared_ptr<sim::TPinModel> pins = {}, const std::vector<std::uint8_t>& userArea = {}) {
        auto chip = std::make_shared<TEmulatedFt232r>(description, serial, userArea);
        chip->Chip.Firmware = std::move(firmware);
        chip->Chip.Pins = std::move(pins);
        const std::size_t port = usbstandin::Plug(chip);
        return {chip, port};
    }

    // A programmer whose ISP firmware drives a target made from the device.
    TPluggedBridge PlugProgrammer(const std::string& serial, const TDevice& target,
                                  const std::vector<std::uint8_t>& userArea = {}) {
        auto tap =
            std::make_shared<TTapFirmware>(std::make_shared<sim::TIspFirmware>(sim::TargetSpecFromDevice(target)));
        taps.push_back(tap);
        return Plug(sim::ProgrammerDescription, serial, tap, {}, userArea);
    }

    // The same programmer, with its firmware and target, plugged in again:
    // a new device to the host.
    TPluggedBridge Replug(const TPluggedBridge& bridge, const std::string& serial) {
        usbstandin::Unplug(bridge.Port);
        return Plug(sim::ProgrammerDescription, serial, bridge.Chip->Chip.Firmware, bridge.Chip->Chip.Pins);
    }

    std::unique_ptr<TSmartUSB> MakeIspProgrammer(const TDevice& device) {
        std::unique_ptr<TSmartUSB> made = MakeProgrammer();
        made->SetDevice(device);
        return made;
    }
};

}  // namespace telvari::test
