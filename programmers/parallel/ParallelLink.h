#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "programmers/protocol/SmartParallel.h"

namespace telvari {

class TParallelPort;

// The firmware protocol over a programmer on a PC parallel port, driven bit by
// bit through six DB-25 pins with a handshake. No programmer kind creates it.
class TParallelLink final : public TSmartParallel {
public:
    TParallelLink();

    // How many times a byte read polls the handshake per edge before it fails.
    std::int32_t ReadPollLimit = 500000;
    // The extended control register as SaveLptMode found it.
    std::uint8_t SavedEcr = 0;

    void ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count,
                   std::uint8_t memType) override;
    std::uint8_t ReadByte() override;
    void WriteByte(std::uint8_t value) override;
    // True when the programmer offers a byte (data-in low) once it is ready.
    bool WaitReady() override;

    bool OpenProgrammer() override;
    void CloseProgrammer() override;
    void EnterProgMode() override;
    void LeaveProgMode() override;
    void ReadSignature(std::string& sig) override;
    void ConnectTarget() override;
    // askSwap and sig play no part on this link.
    void ConnectTargetEx(bool askSwap, std::string& sig) override;
    void LoadSettings() override;
    void SaveSettings() override;
    void SaveLptMode() override;
    void RestoreLptMode() override;
    // Tries every register value until the target connects and keeps the first
    // that works.
    void ScanLptMode() override;

private:
    [[noreturn]] void Fail(const char* message) const;
    // Polls the handshake line at most limit times for the level.
    bool PollHandshake(bool level, std::int32_t limit);
    void PowerUp();
    // Enters programming mode when needed and reads the signature, re-entering
    // once when it is none of the selected device's.
    void EnterAndIdentify();
};

}  // namespace telvari
