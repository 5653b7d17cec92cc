#pragma once

#include "app/FuseCommandHost.h"

namespace telvari {

// Fuse, lock-bit and calibration-byte commands. Which bytes exist is decided by
// the feature elements of the device's options for the programmer's kind.
// Driver errors leave the command to the central handler.
class TFuseCommandOps {
public:
    // Feature elements these commands ask about.
    enum TFeature : unsigned {
        FusesReadable = 1,
        LowFuse = 2,
        LockReadable = 3,
        LockWritable = 4,
        OneCalibrationByte = 6,
        ExtFuse = 9,
        HighFuse = 11,
        FourCalibrationBytes = 15,
        JtagReadsExtAsHigh = 18,
        UpdiFuseBlock = 27,
    };

    explicit TFuseCommandOps(TFuseCommandHost& host) : host_(host) {}

    bool Has(unsigned feature);

    void ProgramFuses();
    // Whether Program Fuses may write the editor's bytes: a device without UPDI
    // fuses has no pin setting to confirm. A sequence asks it before its first
    // step, so that a refusal leaves the target untouched.
    bool ConfirmUpdiPin();
    void ReadFuses();
    void ProgramLockBits();
    void ReadLockBits();
    void ReadCalibration();
    // The operator chooses the location first; Cancel does nothing. False when
    // cancelled or when no bytes could be placed.
    bool CopyCalibration();
    // For sequences: asks for the location only when none is stored, reports
    // nothing on success, and gives false when no bytes could be placed.
    bool CopyCalibrationBytes();

private:
    bool Place(const TCalibrationLocation& where);

    TFuseCommandHost& host_;
};

}  // namespace telvari
