#pragma once

#include "programmers/protocol/ProgrammerHost.h"

namespace telvari {

class TMainWindow;
class TUSBtestfrm;

// What the drivers reach of the main window.
class TWindowHost : public TProgrammerHost {
public:
    explicit TWindowHost(TMainWindow& window);

    void ProcessMessages() override;
    bool AbortRequested() override;
    void AddStatusLine(const std::string& line) override;
    void ShowMessage(TMessageIcon icon, const std::string& text) override;
    bool AskYesNo(TMessageIcon icon, const std::string& text, TDefaultButton button) override;
    void OfferDeviceSwap(const std::string& message, const std::string& signature) override;
    int ConnectionIndex() override;
    std::string ConnectionText() override;
    void SetConnections(const std::vector<std::string>& serialNumbers) override;
    void SelectConnection(int index) override;
    bool ViewOption(TViewOption option) override;
    void SetViewOption(TViewOption option, bool checked) override;
    std::string DeviceNameFromSignature(const std::string& signature) override;
    bool ExecuteIspSetup(TIspSetupValues& values) override;
    bool ExecuteUpdiSetup(TUpdiSetupValues& values) override;
    void ShowInformation(const std::string& softwareRevision, const std::string& firmwareRevision,
                         const std::vector<std::string>& lines) override;
    TSerialNumberValues SerialNumberValues() override;
    void SetSerialNumberValues(const TSerialNumberValues& values) override;
    void Show12VState(const std::string& text) override;
    void DebugLog(const std::string& text) override;

    // The USB parameters dialog; on OK the current programmer is reopened.
    void ShowUsbParameters();
    // Made when first needed: most sessions never open it.
    TUSBtestfrm& UsbParameters();

private:
    TMainWindow& window_;
    // A child of the window, which frees it.
    TUSBtestfrm* usbParameters_ = nullptr;
};

}  // namespace telvari
