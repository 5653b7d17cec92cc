#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telvari {

enum class TMessageIcon { Information, Warning, Error };

// The button of a question that Enter presses.
enum class TDefaultButton { Yes, No };

// The check items of the View menu that drivers read or set.
enum class TViewOption { PopUpWarnings, SignatureCheck, HardwareDiagnostics, FuseWarnings };

// The values the ISP Configuration dialog is filled with and hands back on OK.
struct TIspSetupValues {
    // Filled by the driver.
    int LinkType = 0;
    std::string SpeedAdvice;  // red text under the speed list
    bool SpeedListEnabled = true;
    std::uint8_t DeviceFlashDelay = 0;  // shown for an override of 0
    std::uint8_t DeviceEepromDelay = 0;
    // Filled by the driver and taken back on OK.
    int PortIndex = 0;
    std::uint8_t SpeedIndex = 0;
    std::uint8_t FlashTime = 0;
    std::uint8_t EepromTime = 0;
    std::uint16_t ResetDelay = 0;
    bool PartialWrite = true;
    std::string UsbLatencyText;  // the driver converts it and complains when it is no number
    int PlugAndProgDelay = 0;
    bool AutoSpeed = false;
    std::uint8_t PowerIndex = 0;
    // Set by the dialog.
    bool LatencyChanged = false;
};

// The values of the UPDI Setup dialog (UPDI and TPI programmers).
struct TUpdiSetupValues {
    // Filled by the driver.
    std::string HardwareName;
    bool Has12VGenerator = false;
    // Filled by the driver and taken back on OK.
    std::uint8_t ClockIndex = 0;
    std::uint8_t PowerIndex = 0;
    std::string UsbLatencyText;
    bool Pulse12V = false;
    // Set by the dialog: the state of the 12 V box and what the operator changed.
    bool Box12VEnabled = false;
    bool Box12VVisible = false;
    bool LatencyChanged = false;
    bool ClockChanged = false;
    bool PowerChanged = false;
};

// The serial-number dialog's values that a programmer kind keeps in its settings.
struct TSerialNumberValues {
    std::uint32_t CurrentSerial = 0;
    std::uint32_t SerialLocation = 0;
    int Mode = 0;
    int Size = 0;
};

// Everything a driver may ask of the main window. Progress is not here: it is
// the programmer's OnProgress event, which also raises an abort between steps.
class TProgrammerHost {
public:
    virtual ~TProgrammerHost() = default;

    // Lets pending window events run; every driver wait loop calls it.
    virtual void ProcessMessages() = 0;
    // The operator confirmed Abort during an operation that may be aborted. The
    // bridge wait asks it, since a silent programmer at a slow speed could keep
    // it waiting far longer than the gap between two progress reports.
    virtual bool AbortRequested() = 0;

    virtual void AddStatusLine(const std::string& line) = 0;
    // A modal box with one OK button.
    virtual void ShowMessage(TMessageIcon icon, const std::string& text) = 0;
    // A modal box with Yes and No; true for Yes.
    virtual bool AskYesNo(TMessageIcon icon, const std::string& text, TDefaultButton button) = 0;

    // The "Different Device Detected!" dialog: shows the message unless its "Dont
    // Ask Again" box is checked. On Yes the window records the signature and
    // raises ESwapAccepted, which ends the driver call, and switches device once
    // the command is over.
    virtual void OfferDeviceSwap(const std::string& message, const std::string& signature) = 0;

    // The connection box of the tool bar.
    virtual int ConnectionIndex() = 0;  // -1 without a selection
    virtual std::string ConnectionText() = 0;
    virtual void SetConnections(const std::vector<std::string>& serialNumbers) = 0;
    virtual void SelectConnection(int index) = 0;

    virtual bool ViewOption(TViewOption option) = 0;
    virtual void SetViewOption(TViewOption option, bool checked) = 0;

    // The first device whose signature text holds the signature, or "Unknown".
    virtual std::string DeviceNameFromSignature(const std::string& signature) = 0;

    // The setup dialogs; false when the operator cancelled.
    virtual bool ExecuteIspSetup(TIspSetupValues& values) = 0;
    virtual bool ExecuteUpdiSetup(TUpdiSetupValues& values) = 0;
    // The "ISP Information" dialog.
    virtual void ShowInformation(const std::string& softwareRevision, const std::string& firmwareRevision,
                                 const std::vector<std::string>& lines) = 0;

    virtual TSerialNumberValues SerialNumberValues() = 0;
    virtual void SetSerialNumberValues(const TSerialNumberValues& values) = 0;
    // The 12 V label of the main window.
    virtual void Show12VState(const std::string& text) = 0;
    // The debug log of the information dialogs.
    virtual void DebugLog(const std::string& text) = 0;
};

// Stands in where no window exists (tools, benchmarks): messages and lines go
// nowhere, questions are answered No, the View options keep their start values.
class TWindowlessHost : public TProgrammerHost {
public:
    void ProcessMessages() override {}
    bool AbortRequested() override { return false; }
    void AddStatusLine(const std::string&) override {}
    void ShowMessage(TMessageIcon, const std::string&) override {}
    bool AskYesNo(TMessageIcon, const std::string&, TDefaultButton) override { return false; }
    void OfferDeviceSwap(const std::string&, const std::string&) override {}
    int ConnectionIndex() override { return selected_; }
    std::string ConnectionText() override;
    void SetConnections(const std::vector<std::string>& serialNumbers) override;
    void SelectConnection(int index) override { selected_ = index; }
    bool ViewOption(TViewOption option) override;
    void SetViewOption(TViewOption option, bool checked) override;
    std::string DeviceNameFromSignature(const std::string&) override { return "Unknown"; }
    bool ExecuteIspSetup(TIspSetupValues&) override { return false; }
    bool ExecuteUpdiSetup(TUpdiSetupValues&) override { return false; }
    void ShowInformation(const std::string&, const std::string&, const std::vector<std::string>&) override {}
    TSerialNumberValues SerialNumberValues() override { return serial_; }
    void SetSerialNumberValues(const TSerialNumberValues& values) override { serial_ = values; }
    void Show12VState(const std::string&) override {}
    void DebugLog(const std::string&) override {}

private:
    std::vector<std::string> connections_;
    int selected_ = -1;
    // Only "Signature Check" is checked when the program starts.
    bool options_[4] = {false, true, false, false};
    TSerialNumberValues serial_;
};

// The host of a process without a window.
TProgrammerHost& WindowlessHost();

}  // namespace telvari
