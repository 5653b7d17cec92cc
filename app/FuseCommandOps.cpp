#include "app/FuseCommandOps.h"

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/Project.h"
#include "core/TextHelpers.h"
#include "programmers/protocol/ISPProgrammer.h"

namespace telvari {

namespace {

const char* const UpdiKind = "MORVEX UPDI";
const char* const JtagKind = "MORVEX JTAG";
const char* const PinNotConfirmed = "Fuses: Not Programmed - UPDI pin setting not confirmed";

}  // namespace

bool TFuseCommandOps::Has(unsigned feature) {
    const TDevice* device = host_.Project().Device;
    return device && device->HasFeature(host_.Programmer().GetHardwareId(), feature);
}

bool TFuseCommandOps::ConfirmUpdiPin() { return !Has(UpdiFuseBlock) || host_.UpdiPinConfirmed(); }

void TFuseCommandOps::ProgramFuses() {
    TISPProgrammer& programmer = host_.Programmer();
    host_.StartOp("Programming: Fuses", "");
    std::string text;
    // Says "Verified" only of what was read back as written; the drivers raise on
    // a byte that reads back otherwise.
    std::string verdict = "Fuses: Programmed/Verified- ";
    if (Has(UpdiFuseBlock)) {
        // A pin setting that leaves the device without UPDI needs 12 V to undo; one
        // that came from a file or the settings is not written unseen.
        if (!ConfirmUpdiPin()) throw EAbortOp(PinNotConfirmed);
        host_.UpdiEditorToRecord(programmer.UpdiFuses);
        programmer.ProgramUpdiFuses();
        text += " Fuses/Lockbits=" + host_.UpdiSummary();
        if (programmer.UpdiFusesReadBack == TUpdiFuseReadBack::FusesOnly)
            verdict = "Fuses: Programmed/Verified, Lock Programmed (not readable once locked)- ";
        else if (programmer.UpdiFusesReadBack == TUpdiFuseReadBack::Nothing)
            verdict = "Fuses: Programmed with Lock, not Verified (not readable once locked)- ";
    } else {
        if (Has(LowFuse)) {
            const std::string bits = host_.EditorLowFuse();
            programmer.WriteFuseLowOrExt(BinStrToByte(bits), false);
            text += " Low=" + bits;
        }
        if (Has(HighFuse)) {
            const std::string bits = host_.EditorHighFuse();
            programmer.WriteFuseHigh(BinStrToByte(bits));
            text += " High=" + bits;
        }
        if (Has(ExtFuse)) {
            const std::string bits = host_.EditorExtFuse();
            programmer.WriteFuseLowOrExt(BinStrToByte(bits), true);
            text += " Ext=" + bits;
        }
    }
    host_.EndOp(verdict + text, "New fuse values are not implemented until AVR is Reset");
}

void TFuseCommandOps::ReadFuses() {
    TISPProgrammer& programmer = host_.Programmer();
    host_.StartOp("Fuses: Reading", "");
    std::string text;
    programmer.ConnectTarget();
    if (programmer.HardwareName != UpdiKind) {
        if (Has(FusesReadable)) {
            const std::string bits = ByteToBinStr(programmer.ReadFuseLowOrExt(false));
            host_.ShowLowFuse(bits);
            text += "Low=" + bits + " ";
        }
        if (Has(HighFuse)) {
            const std::string bits = ByteToBinStr(programmer.ReadFuseHigh());
            host_.ShowHighFuse(bits);
            text += "High=" + bits + " ";
        }
        if (Has(ExtFuse)) {
            // The JTAG sequence of these devices answers the extended fuse to the high-fuse read.
            const bool viaHigh = Has(JtagReadsExtAsHigh) && programmer.HardwareName == JtagKind;
            const std::string bits =
                ByteToBinStr(viaHigh ? programmer.ReadFuseHigh() : programmer.ReadFuseLowOrExt(true));
            host_.ShowExtFuse(bits);
            text += "Ext=" + bits + " ";
        }
    } else if (Has(FusesReadable)) {
        programmer.ReadUpdiFuses(programmer.UpdiFuses);
        host_.UpdiEditorLoad(programmer.UpdiFuses);
        text = " Fuses/Lockbits=" + host_.UpdiSummary();
    }
    host_.ShowFuseTab();
    host_.EndOp("Fuses: Read " + text, " ");
}

void TFuseCommandOps::ProgramLockBits() {
    if (!Has(LockWritable)) return;
    host_.StartOp("Programming: Lockbits", "");
    const std::uint8_t lock = host_.EditorLockByte();
    host_.Programmer().WriteLockBits(lock);
    host_.EndOp("Lockbits: Programming Complete - Lockbits=" + ByteToBinStr(lock), " ");
}

void TFuseCommandOps::ReadLockBits() {
    host_.StartOp("Lockbits: Reading", "");
    std::string text;
    if (Has(LockReadable)) {
        const std::string bits = ByteToBinStr(host_.Programmer().ReadLockBits());
        const TDeviceOptions* options = host_.Project().Device->OptionsForMode(host_.Programmer().GetHardwareId());
        host_.ShowLockBits(bits, options && options->LockBits ? options->LockBits->ReadLayout : std::string());
        text = "- Lockbits=" + bits;
    }
    host_.EndOp("Lockbits: Read Complete" + text, " ");
    host_.ShowFuseTab();
}

void TFuseCommandOps::ReadCalibration() {
    std::string hex;
    host_.Programmer().ReadCalibrationBytes(host_.Project().Device->CalibrationBytes, hex);
    std::string lines;
    for (std::size_t i = 0; 2 * i + 1 < hex.size(); ++i) {
        lines += "\r\n0x0" + BinStrToHexStr(ByteToBinStr(static_cast<std::uint8_t>(i))) + "=" +
                 hex.substr(2 * i, 2);
    }
    host_.ShowMessage("Read Calibration Byte", "Calibration Bytes are: " + lines);
}

bool TFuseCommandOps::CopyCalibration() {
    TCalibrationLocation where = ReadCalibrationLocation(host_.Settings());
    if (!host_.AskCalibrationLocation(where)) return false;
    StoreCalibrationLocation(host_.Settings(), where);
    if (!Place(where)) return false;
    host_.EndOp("Calibration byte(s): Added to selected location", " ");
    return true;
}

bool TFuseCommandOps::CopyCalibrationBytes() {
    TCalibrationLocation where = ReadCalibrationLocation(host_.Settings());
    if (where.Location == -1) {
        if (host_.AskCalibrationLocation(where)) {
            StoreCalibrationLocation(host_.Settings(), where);
        } else {
            where = ReadCalibrationLocation(host_.Settings());
        }
    }
    return Place(where);
}

bool TFuseCommandOps::Place(const TCalibrationLocation& where) {
    TISPProgrammer& programmer = host_.Programmer();
    const bool placed = PlaceCalibrationBytes(programmer, host_.Project(), programmer.GetHardwareId(), where);
    host_.RefreshMemoryViews();
    if (!placed) host_.FailOp("Calibration byte(s): No valid location selected", " ");
    return placed;
}

}  // namespace telvari
