#pragma once

#include <array>
#include <string>
#include <vector>

namespace telvari {

// Feature elements that shape the UPDI fuse editor.
inline constexpr unsigned FeatureCrcSource = 28;
inline constexpr unsigned FeatureTimeoutDisable = 29;
inline constexpr unsigned FeatureFuse4Reserved = 30;
inline constexpr unsigned FeatureResetPinOneBit = 31;
inline constexpr unsigned FeatureThreeBodLevels = 32;
inline constexpr unsigned FeatureResetAltUpdi = 33;
inline constexpr unsigned FeatureNoResetPin = 34;
inline constexpr unsigned FeatureDxLayout = 35;
inline constexpr unsigned FeatureKeepAllBits = 37;
inline constexpr unsigned FeatureMvio = 38;
inline constexpr unsigned FeatureUpdiPin = 39;
inline constexpr unsigned FeatureOscHfFrequency = 40;
inline constexpr unsigned FeatureSaveBootRow = 45;

// A list control: its items and the selected one (-1: none).
struct TUpdiList {
    bool Visible = true;
    std::vector<std::string> Items;
    int Index = -1;
};

struct TUpdiCheck {
    bool Visible = true;
    bool Checked = false;
};

// The state of every control of the UPDI fuse editor, which the form only shows.
struct TUpdiControls {
    // FUSE0
    TUpdiList WdtTimeout;
    TUpdiList WdWindow;
    // FUSE1
    TUpdiList BodLevel;
    TUpdiCheck SampleFrequency;
    TUpdiList BodActive;
    TUpdiList BodSleep;
    // FUSE2
    TUpdiCheck OscLock;
    TUpdiList OscFrequency;
    std::string OscLabel;
    // FUSE4: item k is bit 7 - k, checked when the bit is clear.
    bool Fuse04Visible = true;
    std::array<bool, 8> Fuse04Checked{};
    std::string Fuse04Note;
    std::string Fuse04Title = "FUSE04: TCD0CFG";
    // FUSE5
    TUpdiList CrcSource;
    std::string CrcSourceLabel;
    TUpdiCheck BootCrc;
    TUpdiCheck AppCrc;
    TUpdiCheck Crc32;
    TUpdiList TimeoutDisable;
    TUpdiList UpdiPin;
    std::string PinLabel;
    bool PinLabelVisible = false;
    TUpdiList ResetPin;
    TUpdiCheck EepromSave;
    TUpdiCheck SaveBootRow;
    // FUSE6
    TUpdiList StartUpTime;
    TUpdiList SupplyConfig;
    // FUSE7, FUSE8 and the lock
    std::string Fuse7Title;
    std::string Fuse8Title;
    std::string LockTitle;
    bool LockHintShown = false;
    TUpdiCheck Lock;
    std::string LockDisplay;
    std::string DeviceName;
};

}  // namespace telvari
