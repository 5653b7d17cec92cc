#include "programmers/parallel/LptPpdev.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace telvari {

namespace {

// The PC allows four ports; the kernel numbers them from 0 without gaps.
constexpr int MaxPorts = 4;

// A pin of the control or status register: its bit and whether the port inverts it.
struct TRegisterPin {
    int Pin;
    std::uint8_t Bit;
    bool Inverted;
};
constexpr TRegisterPin ControlPins[] = {
    {1, PARPORT_CONTROL_STROBE, true},
    {14, PARPORT_CONTROL_AUTOFD, true},
    {16, PARPORT_CONTROL_INIT, false},
    {17, PARPORT_CONTROL_SELECT, true},
};

constexpr TRegisterPin StatusPins[] = {
    {10, PARPORT_STATUS_ACK, false},    {11, PARPORT_STATUS_BUSY, true},   {12, PARPORT_STATUS_PAPEROUT, false},
    {13, PARPORT_STATUS_SELECT, false}, {15, PARPORT_STATUS_ERROR, false},
};

// ppdev gives no access to the extended control register itself; the nearest
// it offers is the transfer mode that the register's mode field selects.
int ModeForEcr(std::uint8_t ecr) {
    switch (ecr >> 5) {
        case 1:
            return IEEE1284_MODE_BYTE;
        case 3:
            return IEEE1284_MODE_ECP;
        case 4:
            return IEEE1284_MODE_EPP;
        default:
            return IEEE1284_MODE_COMPAT;
    }
}

}  // namespace

TPpdevPort::TPpdevPort(std::filesystem::path devices, std::filesystem::path proc)
    : devices_(std::move(devices)), proc_(std::move(proc)) {}

TPpdevPort::~TPpdevPort() { Release(); }

std::filesystem::path TPpdevPort::NodeOf(int index) const {
    return devices_ / ("parport" + std::to_string(index));
}

int TPpdevPort::PortCount() {
    int count = 0;
    std::error_code error;
    while (count < MaxPorts && std::filesystem::exists(NodeOf(count), error)) ++count;
    return count;
}

void TPpdevPort::Activate() {
    // Usable when at least one port node opens for reading and writing.
    active_ = false;
    for (int i = 0; i < PortCount() && !active_; ++i) {
        const int fd = ::open(NodeOf(i).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        ::close(fd);
        active_ = true;
    }
}

void TPpdevPort::Deactivate() {
    Release();
    active_ = false;
}

void TPpdevPort::Release() {
    if (fd_ < 0) return;
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
    fd_ = -1;
}

void TPpdevPort::SelectPort(int number) {
    Release();
    selected_ = number;
    if (!active_ || number < 1 || number > MaxPorts) return;
    const int fd = ::open(NodeOf(number - 1).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    if (::ioctl(fd, PPCLAIM) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

std::uint32_t TPpdevPort::BaseAddress() {
    if (fd_ < 0) return 0;
    std::ifstream file(proc_ / ("parport" + std::to_string(selected_ - 1)) / "base-addr");
    std::uint32_t base = 0;
    if (!(file >> base)) return 0;
    return base;
}

void TPpdevPort::SetPin(int pin, bool high) {
    if (pin >= 2 && pin <= 9) {
        const auto bit = static_cast<std::uint8_t>(1u << (pin - 2));
        data_ = high ? data_ | bit : data_ & ~bit;
        if (fd_ >= 0) ::ioctl(fd_, PPWDATA, &data_);
        return;
    }
    for (const TRegisterPin& p : ControlPins) {
        if (p.Pin != pin) continue;
        control_ = (high != p.Inverted) ? control_ | p.Bit : control_ & ~p.Bit;
        if (fd_ >= 0) ::ioctl(fd_, PPWCONTROL, &control_);
        return;
    }
}

bool TPpdevPort::GetPin(int pin) {
    if (pin >= 2 && pin <= 9) return (data_ >> (pin - 2) & 1) != 0;
    for (const TRegisterPin& p : ControlPins)
        if (p.Pin == pin) return ((control_ & p.Bit) != 0) != p.Inverted;
    for (const TRegisterPin& p : StatusPins) {
        if (p.Pin != pin) continue;
        std::uint8_t status = 0;
        if (fd_ < 0 || ::ioctl(fd_, PPRSTATUS, &status) != 0) return false;
        return ((status & p.Bit) != 0) != p.Inverted;
    }
    return false;
}

void TPpdevPort::WriteEcr(std::uint8_t value) {
    ecr_ = value;
    int mode = ModeForEcr(value);
    if (fd_ >= 0) ::ioctl(fd_, PPSETMODE, &mode);
}

}  // namespace telvari
