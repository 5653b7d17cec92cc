#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/TextHelpers.h"
#include "programmers/protocol/ISPProgrammer.h"

namespace telvari::test {

// A programmer whose target is a handful of fields: fuse, lock and calibration
// operations read and write them and are logged in order.
class CommandsFakeProgrammer : public TISPProgrammer {
public:
    std::uint8_t LowFuse = 0xFF, HighFuse = 0xFF, ExtFuse = 0xFF, Lock = 0xFF;
    std::vector<std::uint8_t> Calibration{0xA1, 0xB2, 0xC3, 0xD4};
    TUpdiFuseValues TargetUpdiFuses{};
    std::vector<std::string> Log;

    explicit CommandsFakeProgrammer(const std::string& kindName = "MORVEX ISP") { HardwareName = kindName; }

    void LoadSettings() override {}
    void SaveSettings() override {}
    void CloseProgrammer() override {}
    void ConnectTarget() override { Log.push_back("connect"); }
    void WriteFuseLowOrExt(std::uint8_t value, bool extended) override {
        Log.push_back(std::string(extended ? "ext=" : "low=") + ByteToBinStr(value));
        (extended ? ExtFuse : LowFuse) = value;
    }
    void WriteFuseHigh(std::uint8_t value) override {
        Log.push_back("high=" + ByteToBinStr(value));
        HighFuse = value;
    }
    std::uint8_t ReadFuseLowOrExt(bool extended) override {
        Log.push_back(extended ? "read ext" : "read low");
        return extended ? ExtFuse : LowFuse;
    }
    std::uint8_t ReadFuseHigh() override {
        Log.push_back("read high");
        return HighFuse;
    }
    void WriteLockBits(std::uint8_t value) override {
        Log.push_back("lock=" + ByteToBinStr(value));
        Lock = value;
    }
    std::uint8_t ReadLockBits() override {
        Log.push_back("read lock");
        return Lock;
    }
    void ProgramUpdiFuses() override {
        Log.push_back("program updi");
        TargetUpdiFuses = UpdiFuses;
    }
    void ReadUpdiFuses(TUpdiFuseValues& fuses) override {
        Log.push_back("read updi");
        fuses = TargetUpdiFuses;
    }
    std::uint8_t ReadCalibrationByte() override {
        Log.push_back("read cal");
        return Calibration[0];
    }
    void ReadCalibrationBytes(int count, std::string& hex) override {
        Log.push_back("read cal " + std::to_string(count));
        hex.clear();
        for (int i = 0; i < count && i < static_cast<int>(Calibration.size()); ++i)
            hex += BinStrToHexStr(ByteToBinStr(Calibration[static_cast<std::size_t>(i)]));
    }
};

}  // namespace telvari::test
