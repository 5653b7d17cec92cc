#include "programmers/bridge/FtdiBridge.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace telvari {

namespace {

// libftdi1 answers -1, -2, ... with a meaning per call; each call below maps its
// failures onto the bridge statuses so the layer's texts still fit. Those codes
// do not say whether the device has gone or may not be opened at all: libusb is
// asked that (Failure, OpenFailure).

// What libftdi1 multiplies a baud rate by while bit-bang mode is on.
constexpr std::uint32_t BitBangRateFactor = 4;

struct TFtdiContextDeleter {
    void operator()(ftdi_context* ctx) const { ftdi_free(ctx); }
};
using TFtdiContext = std::unique_ptr<ftdi_context, TFtdiContextDeleter>;

struct TDeviceListDeleter {
    void operator()(ftdi_device_list* list) const { ftdi_list_free2(list); }
};

// One opened bridge. libftdi1 has no call that says how many bytes wait in the
// bridge, so every byte read from USB lands in `pending` first and the queue
// count is its size.
struct TOpenDevice {
    TFtdiContext ctx;
    std::vector<std::uint8_t> pending;
};

// The status of a failed call on an open device: a device that has left the
// bus is lost, whatever the call; otherwise the call's own status.
TBridgeStatus Failure(const TOpenDevice& dev, TBridgeStatus own) {
    int configuration = 0;
    if (libusb_get_configuration(dev.ctx->usb_dev, &configuration) == LIBUSB_ERROR_NO_DEVICE)
        return BRIDGE_DEVICE_NOT_FOUND;
    return own;
}

// The status of a listed device that libftdi1 could not open or read: libusb
// tells a device this user may not open and one that has gone.
TBridgeStatus OpenFailure(libusb_device* device, TBridgeStatus own) {
    libusb_device_handle* handle = nullptr;
    const int rc = libusb_open(device, &handle);
    if (rc == LIBUSB_SUCCESS) {
        libusb_close(handle);
        return own;
    }
    if (rc == LIBUSB_ERROR_ACCESS) return BRIDGE_ACCESS_DENIED;
    if (rc == LIBUSB_ERROR_NO_DEVICE) return BRIDGE_DEVICE_NOT_FOUND;
    return own;
}

// One short read: the bridge answers within its latency time, with nothing
// when it has nothing.
bool Fetch(TOpenDevice& dev) {
    std::array<std::uint8_t, 4096> chunk{};
    const int n = ftdi_read_data(dev.ctx.get(), chunk.data(), static_cast<int>(chunk.size()));
    if (n < 0) return false;
    dev.pending.insert(dev.pending.end(), chunk.begin(), chunk.begin() + n);
    return true;
}

class TFtdiBridge final : public TBridgeBackend {
public:
    TBridgeStatus DeviceCount(std::uint32_t& count) override {
        Enumerate();
        count = static_cast<std::uint32_t>(devices_.size());
        return BRIDGE_OK;
    }

    TBridgeStatus SerialNumberByIndex(std::uint32_t index, std::span<char> buffer) override {
        return StringByIndex(index, buffer, false);
    }

    TBridgeStatus DescriptionByIndex(std::uint32_t index, std::span<char> buffer) override {
        return StringByIndex(index, buffer, true);
    }

    TBridgeStatus OpenBySerialNumber(const char* serial, TBridgeHandle& handle) override {
        TFtdiContext ctx(ftdi_new());
        if (!ctx) return BRIDGE_INSUFFICIENT_RESOURCES;
        ftdi_device_list* raw = nullptr;
        if (ftdi_usb_find_all(ctx.get(), &raw, 0, 0) < 0) return BRIDGE_DEVICE_NOT_FOUND;
        std::unique_ptr<ftdi_device_list, TDeviceListDeleter> list(raw);
        // A bridge whose serial number cannot be read for lack of permission may
        // be the one asked for.
        bool denied = false;
        for (ftdi_device_list* item = raw; item; item = item->next) {
            std::array<char, 64> found{};
            if (ftdi_usb_get_strings2(ctx.get(), item->dev, nullptr, 0, nullptr, 0, found.data(),
                                      static_cast<int>(found.size())) < 0) {
                denied = denied || OpenFailure(item->dev, BRIDGE_OK) == BRIDGE_ACCESS_DENIED;
                continue;
            }
            if (std::strcmp(found.data(), serial) != 0) continue;
            if (ftdi_usb_open_dev(ctx.get(), item->dev) < 0) return OpenFailure(item->dev, BRIDGE_DEVICE_NOT_OPENED);
            auto dev = std::make_unique<TOpenDevice>();
            dev->ctx = std::move(ctx);
            handle = reinterpret_cast<TBridgeHandle>(dev.get());
            open_[handle] = std::move(dev);
            return BRIDGE_OK;
        }
        return denied ? BRIDGE_ACCESS_DENIED : BRIDGE_DEVICE_NOT_FOUND;
    }

    TBridgeStatus Close(TBridgeHandle handle) override {
        auto it = open_.find(handle);
        if (it == open_.end()) return BRIDGE_INVALID_HANDLE;
        // Releasing the interface of a device that has gone fails, yet its handle
        // is let go all the same, and nothing is left to close.
        const bool gone = Failure(*it->second, BRIDGE_OK) == BRIDGE_DEVICE_NOT_FOUND;
        const int rc = ftdi_usb_close(it->second->ctx.get());
        open_.erase(it);
        return rc < 0 && !gone ? BRIDGE_IO_ERROR : BRIDGE_OK;
    }

    TBridgeStatus Read(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) override {
        done = 0;
        TOpenDevice* dev = Find(handle);
        if (!dev) return BRIDGE_INVALID_HANDLE;
        if (dev->pending.size() < dest.size() && !Fetch(*dev)) return Failure(*dev, BRIDGE_IO_ERROR);
        const std::size_t n = std::min(dest.size(), dev->pending.size());
        std::copy_n(dev->pending.begin(), n, dest.begin());
        dev->pending.erase(dev->pending.begin(), dev->pending.begin() + static_cast<std::ptrdiff_t>(n));
        done = static_cast<std::uint32_t>(n);
        return BRIDGE_OK;
    }

    TBridgeStatus Write(TBridgeHandle handle, std::span<const std::uint8_t> data, std::uint32_t& done) override {
        done = 0;
        TOpenDevice* dev = Find(handle);
        if (!dev) return BRIDGE_INVALID_HANDLE;
        if (data.empty()) return BRIDGE_OK;
        const int n = ftdi_write_data(dev->ctx.get(), data.data(), static_cast<int>(data.size()));
        if (n < 0) return Failure(*dev, BRIDGE_IO_ERROR);
        done = static_cast<std::uint32_t>(n);
        return BRIDGE_OK;
    }

    TBridgeStatus QueueStatus(TBridgeHandle handle, std::uint32_t& count) override {
        TOpenDevice* dev = Find(handle);
        if (!dev) return BRIDGE_INVALID_HANDLE;
        const bool ok = Fetch(*dev);
        count = static_cast<std::uint32_t>(dev->pending.size());
        return ok ? BRIDGE_OK : Failure(*dev, BRIDGE_IO_ERROR);
    }

    TBridgeStatus PurgeTransmit(TBridgeHandle handle) override {
        return Call(handle, [](ftdi_context* ctx) { return ftdi_tcoflush(ctx); }, BRIDGE_IO_ERROR);
    }

    TBridgeStatus ResetDevice(TBridgeHandle handle) override {
        TOpenDevice* dev = Find(handle);
        if (!dev) return BRIDGE_INVALID_HANDLE;
        dev->pending.clear();
        return ftdi_usb_reset(dev->ctx.get()) < 0 ? Failure(*dev, BRIDGE_IO_ERROR) : BRIDGE_OK;
    }

    TBridgeStatus ResetPort(TBridgeHandle handle) override {
        TOpenDevice* dev = Find(handle);
        if (!dev) return BRIDGE_INVALID_HANDLE;
        dev->pending.clear();
        return libusb_reset_device(dev->ctx->usb_dev) < 0 ? Failure(*dev, BRIDGE_IO_ERROR) : BRIDGE_OK;
    }

    TBridgeStatus SetBaudRate(TBridgeHandle handle, std::uint32_t baud) override {
        // The bridge layer's rate is the chip's baud rate, which in bit-bang mode
        // steps the pins at 16 times the rate. libftdi1 multiplies the rate by 4
        // while bit-bang mode is on, so it gets a quarter to reach the same divisor.
        return Call(
            handle,
            [baud](ftdi_context* ctx) {
                const std::uint32_t rate =
                    ctx->bitbang_enabled ? (baud + BitBangRateFactor / 2) / BitBangRateFactor : baud;
                return ftdi_set_baudrate(ctx, static_cast<int>(rate));
            },
            BRIDGE_INVALID_BAUD_RATE);
    }

    TBridgeStatus SetLatencyTimer(TBridgeHandle handle, std::uint8_t milliseconds) override {
        return Call(handle, [milliseconds](ftdi_context* ctx) { return ftdi_set_latency_timer(ctx, milliseconds); },
                    BRIDGE_INVALID_PARAMETER);
    }

    TBridgeStatus SetUsbParameters(TBridgeHandle handle, std::uint32_t inSize, std::uint32_t outSize) override {
        return Call(
            handle,
            [inSize, outSize](ftdi_context* ctx) {
                const int rc = ftdi_read_data_set_chunksize(ctx, inSize);
                return rc < 0 ? rc : ftdi_write_data_set_chunksize(ctx, outSize);
            },
            BRIDGE_INVALID_PARAMETER);
    }

    TBridgeStatus SetBitMode(TBridgeHandle handle, std::uint8_t mask, std::uint8_t mode) override {
        return Call(handle, [mask, mode](ftdi_context* ctx) { return ftdi_set_bitmode(ctx, mask, mode); },
                    BRIDGE_IO_ERROR);
    }

    TBridgeStatus GetBitMode(TBridgeHandle handle, std::uint8_t& pins) override {
        return Call(handle, [&pins](ftdi_context* ctx) { return ftdi_read_pins(ctx, &pins); }, BRIDGE_IO_ERROR);
    }

    TBridgeStatus ReadUserArea(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) override {
        done = 0;
        TOpenDevice* dev = Find(handle);
        if (!dev) return BRIDGE_INVALID_HANDLE;
        ftdi_context* ctx = dev->ctx.get();
        if (ftdi_read_eeprom(ctx) < 0) return Failure(*dev, BRIDGE_EEPROM_READ_FAILED);
        std::array<std::uint8_t, 256> image{};
        if (ftdi_get_eeprom_buf(ctx, image.data(), static_cast<int>(image.size())) < 0)
            return BRIDGE_EEPROM_READ_FAILED;
        if (std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; }))
            return BRIDGE_EEPROM_NOT_PROGRAMMED;
        int size = 0;
        if (ftdi_eeprom_decode(ctx, 0) < 0 || ftdi_get_eeprom_value(ctx, CHIP_SIZE, &size) < 0 || size <= 0)
            size = 128;
        // The user area is the free space between the string descriptors and the
        // checksum word at the end of the EEPROM.
        const std::size_t mask = static_cast<std::size_t>(size) - 1;
        std::size_t stringsEnd = 0x18;
        for (std::size_t at = 0x0E; at <= 0x12; at += 2)
            stringsEnd = std::max(stringsEnd, (image[at] & mask) + image[at + 1]);
        const std::size_t areaEnd = static_cast<std::size_t>(size) - 2;
        if (stringsEnd >= areaEnd) return BRIDGE_OK;
        const std::size_t n = std::min(dest.size(), areaEnd - stringsEnd);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(stringsEnd), n, dest.begin());
        done = static_cast<std::uint32_t>(n);
        return BRIDGE_OK;
    }

private:
    TOpenDevice* Find(TBridgeHandle handle) {
        auto it = open_.find(handle);
        return it == open_.end() ? nullptr : it->second.get();
    }

    template <typename F>
    TBridgeStatus Call(TBridgeHandle handle, F call, TBridgeStatus onError) {
        TOpenDevice* dev = Find(handle);
        if (!dev) return BRIDGE_INVALID_HANDLE;
        return call(dev->ctx.get()) < 0 ? Failure(*dev, onError) : BRIDGE_OK;
    }

    // Lists the bridge devices attached now; the by-index queries refer to this
    // list until the next count, as a count followed by a scan of the indexes expects.
    void Enumerate() {
        devices_.clear();
        list_.reset();
        // A machine where USB cannot even be listed has, as far as we can reach,
        // no bridge attached; that is what the caller reports.
        if (!scan_) scan_.reset(ftdi_new());
        if (!scan_) return;
        ftdi_device_list* raw = nullptr;
        if (ftdi_usb_find_all(scan_.get(), &raw, 0, 0) < 0) return;
        list_.reset(raw);
        for (ftdi_device_list* item = raw; item; item = item->next) devices_.push_back(item->dev);
    }

    TBridgeStatus StringByIndex(std::uint32_t index, std::span<char> buffer, bool description) {
        if (!list_) Enumerate();
        if (index >= devices_.size()) return BRIDGE_DEVICE_NOT_FOUND;
        std::array<char, 128> text{};
        const int rc = description ? ftdi_usb_get_strings2(scan_.get(), devices_[index], nullptr, 0, text.data(),
                                                           static_cast<int>(text.size()), nullptr, 0)
                                   : ftdi_usb_get_strings2(scan_.get(), devices_[index], nullptr, 0, nullptr, 0,
                                                           text.data(), static_cast<int>(text.size()));
        if (rc < 0) return OpenFailure(devices_[index], BRIDGE_DEVICE_NOT_OPENED);
        const std::size_t length = std::strlen(text.data());
        std::fill(buffer.begin(), buffer.end(), '\0');
        std::copy_n(text.begin(), std::min(length, buffer.size()), buffer.begin());
        return BRIDGE_OK;
    }

    TFtdiContext scan_;
    std::unique_ptr<ftdi_device_list, TDeviceListDeleter> list_;
    std::vector<libusb_device*> devices_;
    std::map<TBridgeHandle, std::unique_ptr<TOpenDevice>> open_;
};

}  // namespace

TBridgeBackend& FtdiBridge() {
    static TFtdiBridge bridge;
    return bridge;
}

}  // namespace telvari
