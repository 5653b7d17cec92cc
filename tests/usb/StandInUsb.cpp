#include "StandInUsb.h"

#include <libusb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// The opaque types of libusb, as this stand-in keeps them.
struct libusb_context {
    int Unused = 0;
};

struct libusb_device {
    std::shared_ptr<telvari::usbstandin::TUsbFunction> Function;
    std::uint8_t Address = 0;
    bool Attached = true;
    bool Denied = false;
    int References = 1;
};

struct libusb_device_handle {
    libusb_device* Device = nullptr;
};

namespace telvari::usbstandin {

namespace {

constexpr std::uint8_t ManufacturerString = 1;
constexpr std::uint8_t ProductString = 2;
constexpr std::uint8_t SerialString = 3;
constexpr std::uint8_t BusNumber = 1;
constexpr std::uint8_t BulkInEndpoint = 0x81;
constexpr std::uint8_t BulkOutEndpoint = 0x02;

// Ports in plug order; an unplugged port keeps its place, empty.
std::vector<libusb_device*> ports;
std::uint8_t nextAddress = 1;
int openHandles = 0;

void Release(libusb_device* device) {
    if (--device->References == 0) delete device;
}

// One allocation for a configuration descriptor and everything it points to,
// the configuration first so the pointer libusb hands out frees it all.
struct TConfigBlock {
    libusb_config_descriptor Config{};
    libusb_interface Interface{};
    libusb_interface_descriptor Setting{};
    libusb_endpoint_descriptor Endpoints[2]{};
};

bool Gone(libusb_device_handle* handle) { return handle == nullptr || !handle->Device->Attached; }

}  // namespace

std::size_t Plug(std::shared_ptr<TUsbFunction> function) {
    auto* device = new libusb_device;
    device->Function = std::move(function);
    device->Address = nextAddress++;
    ports.push_back(device);
    return ports.size() - 1;
}

void Unplug(std::size_t port) {
    libusb_device*& device = ports.at(port);
    if (!device) return;
    device->Attached = false;
    Release(device);
    device = nullptr;
}

void DenyAccess(std::size_t port) { ports.at(port)->Denied = true; }

void UnplugAll() {
    for (std::size_t port = 0; port < ports.size(); ++port) Unplug(port);
    ports.clear();
}

int OpenHandles() { return openHandles; }

}  // namespace telvari::usbstandin

using namespace telvari::usbstandin;

int libusb_init(libusb_context** ctx) {
    if (ctx) *ctx = new libusb_context;
    return LIBUSB_SUCCESS;
}

void libusb_exit(libusb_context* ctx) { delete ctx; }

ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list) {
    std::vector<libusb_device*> attached;
    for (libusb_device* device : ports)
        if (device) attached.push_back(device);
    auto** result = static_cast<libusb_device**>(std::calloc(attached.size() + 1, sizeof(libusb_device*)));
    if (!result) return LIBUSB_ERROR_NO_MEM;
    for (std::size_t i = 0; i < attached.size(); ++i) result[i] = libusb_ref_device(attached[i]);
    *list = result;
    return static_cast<ssize_t>(attached.size());
}

void libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (!list) return;
    if (unref_devices)
        for (libusb_device** at = list; *at; ++at) Release(*at);
    std::free(list);
}

libusb_device* libusb_ref_device(libusb_device* dev) {
    ++dev->References;
    return dev;
}

void libusb_unref_device(libusb_device* dev) {
    if (dev) Release(dev);
}

int libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc) {
    const TUsbIdentity id = dev->Function->Identity();
    *desc = {};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = 8;
    desc->idVendor = id.Vendor;
    desc->idProduct = id.Product;
    desc->bcdDevice = id.BcdDevice;
    desc->iManufacturer = ManufacturerString;
    desc->iProduct = ProductString;
    desc->iSerialNumber = SerialString;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

int libusb_get_config_descriptor(libusb_device* dev, uint8_t config_index, libusb_config_descriptor** config) {
    if (config_index != 0) return LIBUSB_ERROR_NOT_FOUND;
    auto* block = new (std::nothrow) TConfigBlock;
    if (!block) return LIBUSB_ERROR_NO_MEM;
    const std::uint16_t packet = dev->Function->Identity().MaxPacketSize;
    const std::uint8_t addresses[2] = {BulkInEndpoint, BulkOutEndpoint};
    for (int i = 0; i < 2; ++i) {
        libusb_endpoint_descriptor& ep = block->Endpoints[i];
        ep.bLength = LIBUSB_DT_ENDPOINT_SIZE;
        ep.bDescriptorType = LIBUSB_DT_ENDPOINT;
        ep.bEndpointAddress = addresses[i];
        ep.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
        ep.wMaxPacketSize = packet;
    }
    block->Setting.bLength = LIBUSB_DT_INTERFACE_SIZE;
    block->Setting.bDescriptorType = LIBUSB_DT_INTERFACE;
    block->Setting.bNumEndpoints = 2;
    block->Setting.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
    block->Setting.endpoint = block->Endpoints;
    block->Interface.altsetting = &block->Setting;
    block->Interface.num_altsetting = 1;
    block->Config.bLength = LIBUSB_DT_CONFIG_SIZE;
    block->Config.bDescriptorType = LIBUSB_DT_CONFIG;
    block->Config.bNumInterfaces = 1;
    block->Config.bConfigurationValue = 1;
    block->Config.bmAttributes = 0x80;
    block->Config.MaxPower = 45;
    block->Config.interface = &block->Interface;
    *config = &block->Config;
    return LIBUSB_SUCCESS;
}

void libusb_free_config_descriptor(libusb_config_descriptor* config) {
    delete reinterpret_cast<TConfigBlock*>(config);
}

uint8_t libusb_get_bus_number(libusb_device*) { return BusNumber; }

uint8_t libusb_get_device_address(libusb_device* dev) { return dev->Address; }

int libusb_open(libusb_device* dev, libusb_device_handle** dev_handle) {
    if (!dev->Attached) return LIBUSB_ERROR_NO_DEVICE;
    if (dev->Denied) return LIBUSB_ERROR_ACCESS;
    auto* handle = new libusb_device_handle;
    handle->Device = libusb_ref_device(dev);
    *dev_handle = handle;
    ++openHandles;
    return LIBUSB_SUCCESS;
}

void libusb_close(libusb_device_handle* dev_handle) {
    if (!dev_handle) return;
    Release(dev_handle->Device);
    delete dev_handle;
    --openHandles;
}

int libusb_claim_interface(libusb_device_handle* dev_handle, int interface_number) {
    if (Gone(dev_handle)) return LIBUSB_ERROR_NO_DEVICE;
    return interface_number == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_release_interface(libusb_device_handle* dev_handle, int) {
    return Gone(dev_handle) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS;
}

int libusb_detach_kernel_driver(libusb_device_handle* dev_handle, int) {
    // No kernel driver is bound to an emulated device.
    return Gone(dev_handle) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) { return LIBUSB_SUCCESS; }

int libusb_get_configuration(libusb_device_handle* dev, int* config) {
    if (Gone(dev)) return LIBUSB_ERROR_NO_DEVICE;
    *config = 1;
    return LIBUSB_SUCCESS;
}

int libusb_set_configuration(libusb_device_handle* dev_handle, int configuration) {
    if (Gone(dev_handle)) return LIBUSB_ERROR_NO_DEVICE;
    return configuration == 1 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_control_transfer(libusb_device_handle* dev_handle, uint8_t request_type, uint8_t bRequest,
                            uint16_t wValue, uint16_t wIndex, unsigned char* data, uint16_t wLength, unsigned int) {
    if (Gone(dev_handle)) return LIBUSB_ERROR_NO_DEVICE;
    return dev_handle->Device->Function->Control(request_type, bRequest, wValue, wIndex,
                                                 std::span<std::uint8_t>(data, data ? wLength : 0));
}

int libusb_bulk_transfer(libusb_device_handle* dev_handle, unsigned char endpoint, unsigned char* data, int length,
                         int* actual_length, unsigned int) {
    if (actual_length) *actual_length = 0;
    if (Gone(dev_handle)) return LIBUSB_ERROR_NO_DEVICE;
    if (length < 0) return LIBUSB_ERROR_INVALID_PARAM;
    TUsbFunction& function = *dev_handle->Device->Function;
    const auto size = static_cast<std::size_t>(length);
    const int done = (endpoint & LIBUSB_ENDPOINT_IN)
                         ? function.BulkIn(endpoint, std::span<std::uint8_t>(data, size))
                         : function.BulkOut(endpoint, std::span<const std::uint8_t>(data, size));
    if (done < 0) return done;
    if (actual_length) *actual_length = done;
    return LIBUSB_SUCCESS;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* dev_handle, uint8_t desc_index, unsigned char* data,
                                       int length) {
    if (Gone(dev_handle)) return LIBUSB_ERROR_NO_DEVICE;
    if (desc_index == 0 || length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    const TUsbIdentity id = dev_handle->Device->Function->Identity();
    const std::string* text = desc_index == ManufacturerString ? &id.Manufacturer
                              : desc_index == ProductString    ? &id.ProductName
                              : desc_index == SerialString     ? &id.SerialNumber
                                                               : nullptr;
    if (!text) return LIBUSB_ERROR_PIPE;
    const std::size_t n = std::min(text->size(), static_cast<std::size_t>(length - 1));
    std::memcpy(data, text->data(), n);
    data[n] = 0;
    return static_cast<int>(n);
}

int libusb_reset_device(libusb_device_handle* dev_handle) {
    if (Gone(dev_handle)) return LIBUSB_ERROR_NO_DEVICE;
    dev_handle->Device->Function->PortReset();
    return LIBUSB_SUCCESS;
}

// libftdi1 reads and writes through the synchronous calls above; its streaming
// and asynchronous calls are not offered.
libusb_transfer* libusb_alloc_transfer(int iso_packets) {
    const auto packets = static_cast<std::size_t>(std::max(iso_packets, 0));
    const std::size_t size = sizeof(libusb_transfer) + sizeof(libusb_iso_packet_descriptor) * packets;
    return static_cast<libusb_transfer*>(std::calloc(1, size));
}

void libusb_free_transfer(libusb_transfer* transfer) { std::free(transfer); }

int libusb_submit_transfer(libusb_transfer*) { return LIBUSB_ERROR_NOT_SUPPORTED; }

int libusb_cancel_transfer(libusb_transfer*) { return LIBUSB_ERROR_NOT_FOUND; }

int libusb_handle_events_timeout(libusb_context*, timeval*) { return LIBUSB_SUCCESS; }

int libusb_handle_events_timeout_completed(libusb_context*, timeval*, int*) { return LIBUSB_SUCCESS; }
