#pragma once

#include <QObject>

#include "app/FuseCommandHost.h"
#include "app/FuseCommandOps.h"

namespace telvari {

class TClassicFuseForm;
class TMainWindow;
class TUpdiFusesForm;

// The fuse, lock-bit and calibration-byte commands of the Device menu, bound to
// the window's actions; they read and fill the fuse editor hosted on the fuse tab.
class TFuseCommands : public QObject, private TFuseCommandHost {
    Q_OBJECT

public:
    // Connects the actions and their enabled rules; the window owns the object.
    explicit TFuseCommands(TMainWindow& window);

    void ProgramFusesExecute() { ops_.ProgramFuses(); }
    bool ConfirmUpdiPin() { return ops_.ConfirmUpdiPin(); }
    void ReadFusesExecute() { ops_.ReadFuses(); }
    void ProgramLockbitsExecute() { ops_.ProgramLockBits(); }
    void ReadLockBitsExecute() { ops_.ReadLockBits(); }
    void ReadCalExecute() { ops_.ReadCalibration(); }
    // Copy RC Calibration Byte: false when cancelled or nothing could be placed.
    bool AutoProgram3Click() { return ops_.CopyCalibration(); }
    // The same copy for auto program and plug-and-program.
    bool CopyCalibrationBytes() { return ops_.CopyCalibrationBytes(); }

private:
    void ConnectActions();
    TClassicFuseForm& Classic();
    TUpdiFusesForm& Updi();

    TVorlaProject& Project() override;
    TISPProgrammer& Programmer() override;
    TISPSettings& Settings() override;
    void StartOp(const std::string& msg, const std::string& hint) override;
    void EndOp(const std::string& msg, const std::string& hint) override;
    void FailOp(const std::string& msg, const std::string& hint) override;
    void ShowMessage(const std::string& caption, const std::string& text) override;
    std::string EditorLowFuse() override;
    std::string EditorHighFuse() override;
    std::string EditorExtFuse() override;
    std::uint8_t EditorLockByte() override;
    void ShowLowFuse(const std::string& bits) override;
    void ShowHighFuse(const std::string& bits) override;
    void ShowExtFuse(const std::string& bits) override;
    void ShowLockBits(const std::string& bits, const std::string& readLayout) override;
    void UpdiEditorToRecord(TUpdiFuseValues& fuses) override;
    void UpdiEditorLoad(const TUpdiFuseValues& fuses) override;
    std::string UpdiSummary() override;
    bool UpdiPinConfirmed() override;
    void ShowFuseTab() override;
    void RefreshMemoryViews() override;
    bool AskCalibrationLocation(TCalibrationLocation& where) override;

    TMainWindow& window_;
    TFuseCommandOps ops_;
};

}  // namespace telvari
