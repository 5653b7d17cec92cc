#pragma once

#include <memory>
#include <string>

#include "core/Device.h"
#include "core/HexList.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/updater/ISPUpdate.h"

namespace telvari {

// What the firmware update shows while it works; the dialog implements it.
class TFirmwareUpdateView {
public:
    virtual ~TFirmwareUpdateView() = default;
    // An error box with an OK button.
    virtual void ShowError(const std::string& text) = 0;
    virtual void SetStepText(const std::string& text) = 0;
    // The result line; blue marks a failed attempt.
    virtual void SetResultText(const std::string& text, bool blue) = 0;
    virtual void ShowProgress(int position, int total) = 0;
    virtual void SetUpdateEnabled(bool enabled) = 0;
};

// The update of the programmer's own controller: reading the update file into
// a Flash image and the attempts that write it through the updater kind.
class TFirmwareUpdate {
public:
    TFirmwareUpdate(TFirmwareUpdateView& view, TProgrammerHost& host) : view_(view), host_(host) {}

    // Set by PrepareUpdate; none when the file could not be used.
    std::unique_ptr<THexList> Image;
    const TDevice* Device = nullptr;
    // Exists only while an attempt runs.
    std::unique_ptr<TISPUpdate> Updater;
    std::string FileName;
    std::string VersionText;
    // No update finished since the dialog was shown.
    bool Failed = false;
    int Attempts = 0;
    std::string PassPhrase;

    // Exactly one bridge device must be attached; then the file is read. On
    // false errorText says why.
    bool PrepareUpdate(std::string& errorText);
    void LoadUpdateFile(std::string& errorText);
    // The state of a fresh showing of the dialog.
    void Start();
    // One click of Update.
    void UpdateAttempt();

private:
    void RunSteps();
    void AttemptFailed(const std::string& message);

    TFirmwareUpdateView& view_;
    TProgrammerHost& host_;
};

}  // namespace telvari
