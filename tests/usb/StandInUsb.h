#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// A stand-in for libusb-1.0, built as a library of that name and loaded in its
// place, so that libftdi1 runs unchanged against USB devices that a test
// emulates. It offers the calls libftdi1 makes; the devices sit on one bus.
namespace telvari::usbstandin {

// What the bus reports of a device before anyone talks to it.
struct TUsbIdentity {
    std::uint16_t Vendor = 0;
    std::uint16_t Product = 0;
    std::uint16_t BcdDevice = 0;
    std::string Manufacturer;
    std::string ProductName;
    std::string SerialNumber;
    // Of both bulk endpoints.
    std::uint16_t MaxPacketSize = 64;
};

// One emulated USB device: the far side of its control and bulk transfers.
// Results are byte counts, or negative libusb error codes.
class TUsbFunction {
public:
    virtual ~TUsbFunction() = default;
    virtual TUsbIdentity Identity() const = 0;
    // data is what the host sends (OUT requests) or the room for the answer (IN).
    virtual int Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                        std::span<std::uint8_t> data) = 0;
    virtual int BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data) = 0;
    virtual int BulkIn(std::uint8_t endpoint, std::span<std::uint8_t> room) = 0;
    // The port was reset.
    virtual void PortReset() {}
};

// Attaches a device; the result names its port. Each attach is a new device to
// the host, as a replug is.
std::size_t Plug(std::shared_ptr<TUsbFunction> device);
// The device leaves the bus: handles to it fail with LIBUSB_ERROR_NO_DEVICE.
void Unplug(std::size_t port);
// The user may not open the device, as without a udev rule that lets him:
// libusb_open answers LIBUSB_ERROR_ACCESS; listing it still works.
void DenyAccess(std::size_t port);
// Every device leaves the bus; for the start of each test.
void UnplugAll();
// Handles the host holds open now, to every device.
int OpenHandles();

}  // namespace telvari::usbstandin
