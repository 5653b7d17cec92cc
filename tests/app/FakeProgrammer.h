#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ISPProgrammer.h"
#include "programmers/protocol/ProgrammerHost.h"

namespace telvari::test {

// The far side of the fake programmer: a target's memories, its signature, the
// calls received and failures to raise. One for the test program; the fixture
// resets it.
struct TFakeTarget {
    std::vector<std::uint8_t> Flash = std::vector<std::uint8_t>(1024, 0xFF);
    std::vector<std::uint8_t> EEPROM = std::vector<std::uint8_t>(256, 0xFF);
    std::string Signature = "1E950F";
    // Progress steps each memory pass reports.
    int Steps = 4;
    std::vector<std::string> Calls;
    // Raised by the named operation instead of doing it.
    std::map<std::string, std::function<void()>> Fail;
    // Runs at each progress step of a memory pass, before the report.
    std::function<void(int step)> OnStep;
    // The next connect asks to swap to the device of this signature.
    std::string SwapSignature;

    static TFakeTarget& Get() {
        static TFakeTarget target;
        return target;
    }
};

class TFakeProgrammer : public TISPProgrammer {
public:
    TFakeProgrammer() {
        HasOptions = true;
        HasInformation = true;
    }

    bool OpenProgrammer() override { return Call("OpenProgrammer"), IsOpen = true; }
    void CloseProgrammer() override { Call("CloseProgrammer"), IsOpen = false; }
    void LoadSettings() override { Call("LoadSettings"); }
    void SaveSettings() override { Call("SaveSettings"); }
    void ErrorSignalOn() override { Call("ErrorSignalOn"); }
    void ErrorSignalOff() override { Call("ErrorSignalOff"); }
    void ConnectTargetEx(bool askSwap, std::string& sig) override {
        Call("ConnectTargetEx");
        sig = Target().Signature;
        LastSignature = sig;
        if (askSwap && !Target().SwapSignature.empty()) {
            // The other device answers once; after a swap the selected one does.
            const std::string found = std::exchange(Target().SwapSignature, "");
            Host->OfferDeviceSwap(
                Host->DeviceNameFromSignature(found) + " detected.\r\n\r\nWould you like to swap to this device?",
                found);
        }
    }
    void ChipErase() override {
        Call("ChipErase");
        std::fill(Target().Flash.begin(), Target().Flash.end(), 0xFF);
    }
    void RunTarget() override { Call("RunTarget"); }
    void ResetTarget() override { Call("ResetTarget"); }
    void ProgramFlash(THexList& buffer) override { Write("ProgramFlash", buffer, Target().Flash); }
    void ReadFlash(THexList& buffer) override { Read("ReadFlash", buffer, Target().Flash); }
    void VerifyFlash(THexList& buffer, bool) override { Verify("VerifyFlash", buffer, Target().Flash, "Flash"); }
    void ProgramEEPROM(THexList& buffer) override { Write("ProgramEEPROM", buffer, Target().EEPROM); }
    void ReadEEPROM(THexList& buffer) override { Read("ReadEEPROM", buffer, Target().EEPROM); }
    void VerifyEEPROM(THexList& buffer, bool) override { Verify("VerifyEEPROM", buffer, Target().EEPROM, "EEPROM"); }
    void ProgramUserRow(THexList&) override { Call("ProgramUserRow"); }
    void ReadUserRow(THexList&) override { Call("ReadUserRow"); }
    void VerifyUserRow(THexList&) override { Call("VerifyUserRow"); }
    void ProgramBootRow(THexList&) override { Call("ProgramBootRow"); }
    void ReadBootRow(THexList&) override { Call("ReadBootRow"); }
    void VerifyBootRow(THexList&) override { Call("VerifyBootRow"); }
    void SetupDialog() override {
        Call("SetupDialog");
        TIspSetupValues values;
        if (!Host->ExecuteIspSetup(values)) throw EAbort();
    }
    void ShowInformation(const std::string& version) override {
        Call("ShowInformation");
        Host->ShowInformation(version, "Firmware 0373", {});
    }

    static TFakeTarget& Target() { return TFakeTarget::Get(); }

    // Registers the kinds the window tests switch between.
    static void RegisterKinds() {
        ResetHardwareRegistry();
        const auto factory = [] { return std::unique_ptr<TISPProgrammer>(new TFakeProgrammer); };
        RegisterHardware("MORVEX ISP", ModeIsp, factory, true);
        RegisterHardware("MORVEX UPDI", static_cast<std::int16_t>(ModeUpdi), factory, true);
        RegisterHardware("MORVEX TPI", static_cast<std::int16_t>(ModeTpi), factory, true);
        RegisterHardware("MORVEX JTAG", ModeJtag, factory, true);
    }

private:
    void Call(const std::string& name) {
        Target().Calls.push_back(name);
        const auto fail = Target().Fail.find(name);
        if (fail != Target().Fail.end()) fail->second();
    }
    void Pass(int total) {
        for (int step = 1; step <= Target().Steps; ++step) {
            if (Target().OnStep) Target().OnStep(step);
            DoProgress(step * total / Target().Steps, total);
        }
    }
    void Write(const std::string& name, THexList& buffer, std::vector<std::uint8_t>& memory) {
        Call(name);
        Pass(static_cast<int>(buffer.GetSize()));
        for (std::uint32_t a = 0; a < buffer.GetSize() && a < memory.size(); ++a) memory[a] = buffer.GetValue(a);
    }
    void Read(const std::string& name, THexList& buffer, const std::vector<std::uint8_t>& memory) {
        Call(name);
        for (std::uint32_t a = 0; a < buffer.GetSize() && a < memory.size(); ++a) {
            buffer.SetValue(a, memory[a]);
            buffer.SetStatus(a, ps_read);
        }
        Pass(static_cast<int>(buffer.GetSize()));
    }
    void Verify(const std::string& name, THexList& buffer, const std::vector<std::uint8_t>& memory,
                const std::string& what) {
        Call(name);
        Pass(static_cast<int>(buffer.GetSize()));
        int failures = 0;
        for (std::uint32_t a = 0; a < buffer.GetSize() && a < memory.size(); ++a) {
            const bool good = buffer.GetValue(a) == memory[a];
            buffer.SetStatus(a, good ? ps_verified : ps_failed);
            if (!good && ++failures <= 20) Host->AddStatusLine("Verify failed at " + std::to_string(a));
        }
        if (failures) throw EVerifyError(what + " Verify Failed");
    }
};

}  // namespace telvari::test
