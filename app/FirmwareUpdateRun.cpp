#include "app/FirmwareUpdateRun.h"

#include "app/FirmwareUpdateFile.h"
#include "core/Exceptions.h"
#include "core/TextFile.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/Hardware.h"

namespace telvari {

namespace {

constexpr const char* ControllerName = "ATmega8515";
// The clock fuses of the programmer's crystal and the lock that protects its firmware.
constexpr std::uint8_t ControllerLowFuse = 0x6F;
constexpr std::uint8_t ControllerHighFuse = 0xD9;
constexpr std::uint8_t ControllerLockBits = 0xFC;

}  // namespace

bool TFirmwareUpdate::PrepareUpdate(std::string& errorText) {
    // A count the bridge library could not give is taken as none: refused below.
    const std::uint32_t count = GetFTDeviceCount() == BRIDGE_OK ? UsbBridge().UsbDeviceCount : 0;
    if (count == 1) {
        Image = std::make_unique<THexList>();
        Device = DeviceList().FindByNameAndMode(ControllerName, ModeClassicIsp);
        LoadUpdateFile(errorText);
        if (errorText.empty()) return true;
        Device = nullptr;
        Image.reset();
        return false;
    }
    errorText = count > 1 ? "Only one Vorla USB device should be connected" : "No Vorla Programmer Found";
    view_.ShowError(errorText);
    return false;
}

void TFirmwareUpdate::LoadUpdateFile(std::string& errorText) {
    if (Device == nullptr) throw Exception(std::string("No device ") + ControllerName + " in the device list");
    Image->SetSize(static_cast<std::uint32_t>(Device->FlashSize));
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(FileName, MaxUpdateFileSize);
    } catch (const EFileTooLarge& e) {
        // No update file is that large: it is refused as an unusable one is.
        errorText = e.what();
        return;
    }
    errorText = ReadUpdateLines(std::move(lines), VersionText, PassPhrase, *Image);
}

void TFirmwareUpdate::Start() {
    Failed = true;
    Attempts = 0;
}

void TFirmwareUpdate::UpdateAttempt() {
    Failed = false;
    ++Attempts;
    view_.SetResultText("", false);
    try {
        RunSteps();
    } catch (const std::exception& e) {
        // Not only the driver's and the verify errors: whatever stopped the
        // attempt, the controller may now hold half a firmware, and the window
        // must not report the update as complete.
        AttemptFailed(e.what());
    }
    if (!Updater) return;
    try {
        Updater->CloseProgrammer();
    } catch (const std::exception& e) {
        AttemptFailed(e.what());
    }
    Updater.reset();
}

void TFirmwareUpdate::RunSteps() {
    std::unique_ptr<TISPProgrammer> created = CreateHardware(IndexOfHardware("UPDATER"));
    Updater.reset(dynamic_cast<TISPUpdate*>(created.release()));
    if (!Updater) throw Exception("The UPDATER kind is no firmware updater");
    Updater->SetHost(&host_);
    Updater->SetOnProgress([this](int position, int total) { view_.ShowProgress(position, total); });
    Updater->SetDevice(*Device);

    view_.SetStepText("Checking Programmer...");
    Updater->OpenProgrammer();
    Updater->ConnectTarget();
    std::string sig;
    Updater->ReadSignature(sig);
    if (!Device->HasSignature(sig)) throw EISPException("Can not read device signature", Updater->HardwareName, "");
    view_.SetStepText("Erasing Device..");
    Updater->ChipErase();
    view_.SetStepText("Programming Fuses");
    if (Updater->ReadFuseLowOrExt(false) != ControllerLowFuse) {
        Updater->WriteFuseLowOrExt(ControllerLowFuse, false);
        Updater->WriteFuseHigh(ControllerHighFuse);
    }
    view_.SetStepText("Programming Flash...");
    Updater->ProgramFlash(*Image);
    view_.SetStepText("Verify Flash...");
    Updater->VerifyFlash(*Image, false);
    Updater->WriteLockBits(ControllerLockBits);
    view_.SetStepText("Firmware Update Finished");
    view_.SetResultText("Firmware Update Finished", false);
    view_.ShowProgress(0, 0);
    view_.SetUpdateEnabled(false);
}

void TFirmwareUpdate::AttemptFailed(const std::string& message) {
    view_.SetResultText(Attempts >= 3 ? "Close Software, Unplug Programmer\rand Try Update Again" : message, true);
    view_.ShowProgress(0, 0);
    Failed = true;
}

}  // namespace telvari
