#pragma once

#include <cstdint>
#include <string>

#include "app/CalibrationPlacement.h"
#include "core/UpdiFuseValues.h"

namespace telvari {

class TISPProgrammer;
class TISPSettings;
class TVorlaProject;

// The part of the main window the fuse, lock-bit and calibration commands work
// through: the operation frame, the current programmer and the fuse editor
// hosted on the fuse tab.
class TFuseCommandHost {
public:
    virtual ~TFuseCommandHost() = default;

    virtual TVorlaProject& Project() = 0;
    virtual TISPProgrammer& Programmer() = 0;
    virtual TISPSettings& Settings() = 0;

    virtual void StartOp(const std::string& msg, const std::string& hint) = 0;
    virtual void EndOp(const std::string& msg, const std::string& hint) = 0;
    virtual void FailOp(const std::string& msg, const std::string& hint) = 0;
    virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;

    // The classic editor: bit texts of eight '0'/'1', bit 7 first, encoded and
    // decoded with the layouts the editor keeps.
    virtual std::string EditorLowFuse() = 0;
    virtual std::string EditorHighFuse() = 0;
    virtual std::string EditorExtFuse() = 0;
    virtual std::uint8_t EditorLockByte() = 0;
    virtual void ShowLowFuse(const std::string& bits) = 0;
    virtual void ShowHighFuse(const std::string& bits) = 0;
    virtual void ShowExtFuse(const std::string& bits) = 0;
    // An empty layout decodes with the editor's own.
    virtual void ShowLockBits(const std::string& bits, const std::string& readLayout) = 0;

    // The UPDI editor.
    virtual void UpdiEditorToRecord(TUpdiFuseValues& fuses) = 0;
    virtual void UpdiEditorLoad(const TUpdiFuseValues& fuses) = 0;
    virtual std::string UpdiSummary() = 0;
    // True when the editor's bytes may be written: they keep the UPDI pin, or the
    // operator has seen the editor's warning for their pin setting or confirms it now.
    virtual bool UpdiPinConfirmed() = 0;

    virtual void ShowFuseTab() = 0;
    // Repaints the Flash and EEPROM views after calibration bytes were placed.
    virtual void RefreshMemoryViews() = 0;
    // The calibration location dialog; false when cancelled.
    virtual bool AskCalibrationLocation(TCalibrationLocation& where) = 0;
};

}  // namespace telvari
