#pragma once

#include <filesystem>

#include "programmers/parallel/ParallelPort.h"

namespace telvari {

// A parallel port reached through the Linux ppdev driver (/dev/parportN).
class TPpdevPort final : public TParallelPort {
public:
    // devices is the folder that holds the parportN nodes, proc the one that
    // holds the kernel's parportN/base-addr files.
    explicit TPpdevPort(std::filesystem::path devices = "/dev",
                        std::filesystem::path proc = "/proc/sys/dev/parport");
    ~TPpdevPort() override;

    int PortCount() override;
    void Activate() override;
    void Deactivate() override;
    bool Active() const override { return active_; }
    void SelectPort(int number) override;
    std::uint32_t BaseAddress() override;
    void SetPin(int pin, bool high) override;
    bool GetPin(int pin) override;
    std::uint8_t ReadEcr() override { return ecr_; }
    void WriteEcr(std::uint8_t value) override;

private:
    std::filesystem::path NodeOf(int index) const;
    void Release();

    std::filesystem::path devices_;
    std::filesystem::path proc_;
    bool active_ = false;
    int selected_ = 0;
    int fd_ = -1;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
    std::uint8_t ecr_ = 0;
};

}  // namespace telvari
