#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/FileVersionInfo.h"
#include "app/ProgressPacer.h"
#include "core/Project.h"
#include "core/Settings.h"
#include "programmers/protocol/ISPProgrammer.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "ui/window/StatusList.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace telvari {

class TAutoProgramCommands;
class TPlugAndProgCommands;
class TChecksumCommands;
class TElfCommands;
class TFileCommands;
class TFirmwareUpdateCommands;
class TFuseCommands;
class TFuseEditorForm;
class THexWindow;
class TFusePrompts;
class THelpCommands;
class TPrompter;
class TSerialNum;
class TWindowHost;

// The four memory images and their tabs.
enum class TMemory { Flash, EEPROM, UserRow, BootRow };

// The hint texts of the detected-device report; which one a caller uses depends
// on what led to the connection.
enum class TReportHint { Startup, Reset, DeviceChange, Swap };

// The program's one window: owner of the settings store, the project and the
// current programmer, host of every command and of the operation frame.
//
// Commands are connected with OnTriggered, which runs them through the central
// error handler; their enabled state comes from SetEnabledRule and is refreshed
// by UpdateActions whenever the busy state or the selection changes.
class TMainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The prompter outlives the window. An empty configRoot keeps the settings
    // store's default folder.
    explicit TMainWindow(TPrompter& prompter, const std::filesystem::path& configRoot = {},
                         QWidget* parent = nullptr);
    ~TMainWindow() override;

    // ---- owned objects -------------------------------------------------------
    std::unique_ptr<TISPSettings> Settings;
    // Exists from Initialize to shutdown.
    std::unique_ptr<TVorlaProject> Project;
    // The current programmer; none before the first selection.
    std::unique_ptr<TISPProgrammer> Programmer;

    // ---- window state -----------------------------------------------------------
    std::uint32_t StartTick = 0;
    std::uint32_t OpSeconds = 0;
    std::uint32_t TotalSeconds = 0;
    std::string StatusText;
    std::string CaptionInfo;
    std::int32_t DevicesProgrammed = 0;
    bool SessionHeld = false;
    QWidget* FuseForm = nullptr;
    QWidget* UpdiFuseForm = nullptr;
    bool AutoProgramRunning = false;
    bool ShowTotalTime = false;
    bool SkipConnect = false;
    bool KeepOldProgrammer = false;
    std::string FlashFileName;
    std::string EEPROMFileName;
    std::string ElfFileName;
    std::string UserRowFileName;
    std::string BootRowFileName;
    bool ReconnectBeforeAutoProgram = false;
    std::string ProjectFileName;
    bool ProjectModified = false;
    bool AbortRequested = false;
    bool DeviceChanged = false;
    // Set by the auto-program step that increments the serial number.
    bool SerialIncremented = false;
    // The "Dont Ask Again" box of the "Different Device Detected!" dialog; always
    // the opposite of "Signature Check".
    bool DontAskAgain = false;
    // The serial-number dialog; its values are the ones the programmer kinds and
    // projects keep. Owned by the window as its child.
    TSerialNum* SerialNum = nullptr;
    // The program's arguments after its name, bytes as the command line holds them;
    // the deferred start-up reads the first.
    std::vector<std::string> StartArguments;

    // Hooks of the parts built elsewhere: SaveProjectSettings saves the open
    // project; RollBackSerialNumber lowers the serial number after a failed
    // auto-program run; FirmwareUpdateRequired runs the firmware update that a
    // version mismatch asks for.
    std::function<void()> SaveProjectSettings;
    std::function<void()> RollBackSerialNumber;
    std::function<void()> FirmwareUpdateRequired;
    // Loads a project named on the command line; the file commands install it.
    std::function<void(const std::string& fileName)> LoadProject;
    // Readies the serial-number values of the programmer kind just selected.
    std::function<void()> SerialNumbersForKind;

    // The memory file and fuse commands; owned by the window as its children.
    TFileCommands* FileCommands = nullptr;
    TFuseCommands* FuseCommands = nullptr;
    THelpCommands* HelpCommands = nullptr;
    TChecksumCommands* ChecksumCommands = nullptr;
    TAutoProgramCommands* AutoProgramCommands = nullptr;
    TPlugAndProgCommands* PlugAndProgCommands = nullptr;
    TFirmwareUpdateCommands* FirmwareUpdateCommands = nullptr;
    TElfCommands* ElfCommands = nullptr;
    // The version strings of the program's own file.
    TFileVersionInfo FI;

    // ---- access ---------------------------------------------------------------------
    TPrompter& Prompter() { return prompter_; }
    TProgrammerHost& Host();
    // The action of that name; raises for an unknown name so a typo shows at once.
    QAction* Action(const QString& name) const;
    // The panel on the fuse tab that hosts the fuse editor.
    QWidget* FuseHost() const { return fuseHost_; }
    // The hex view on a memory tab.
    THexWindow* Viewer(TMemory memory) const;
    THexList& Image(TMemory memory);
    QTabWidget* Tabs() const { return tabs_; }
    QWidget* Tab(TMemory memory) const;
    QWidget* FuseTab() const { return fuseTab_; }
    QWidget* StatusTab() const { return statusTab_; }
    bool TabEnabled(QWidget* tab) const;
    QComboBox* HardwareSelector() const { return hardwareSelector_; }
    QComboBox* DeviceSelector() const { return deviceSelector_; }
    QComboBox* ConnectionSelector() const { return usbConnection_; }
    QPushButton* ResetButton() const { return resetButton_; }
    QPushButton* SetupButton() const { return setupButton_; }
    QLabel* StatusLabel() const { return statusLabel_; }
    QLabel* HintLabel() const { return hintLabel_; }
    QLabel* Label12v() const { return label12v_; }
    QProgressBar* ProgressBar() const { return progressBar_; }
    TStatusList* StatusList() const { return statusList_; }
    // The lamp last shown: "greenled1.jpg", "orangeled1.jpg", "redled1.jpg" or empty.
    const QString& LampName() const { return lampName_; }
    bool ViewOption(TViewOption option) const;
    void SetViewOption(TViewOption option, bool checked);

    // ---- commands and their enabled state -------------------------------------
    // Connects the action to a command body run through RunCommand.
    void OnTriggered(const QString& name, std::function<void()> body);
    void SetEnabledRule(const QString& name, std::function<bool()> rule);
    void SetCheckedRule(const QString& name, std::function<bool()> rule);
    // Runs the command's body as a step of a larger command: its exceptions go to
    // the caller instead of the central handler.
    void Perform(const QString& name);
    // Applies every enabled and checked rule.
    void UpdateActions();
    // Runs one command: exceptions go to AppException, the silent abort unlocks the
    // window without a report, and a device swap accepted during the command is
    // carried out after it.
    void RunCommand(const std::function<void()>& body);

    // ---- the operation frame -------------------------------------------------------
    void SetBusy(bool value);
    bool Busy() const { return busy_; }
    // The control is disabled while an operation runs: a dialog button that writes
    // into what the operation works on.
    void LockWhileBusy(QWidget* control);
    bool CanOperate();
    void SetStatusMessage(const std::string& msg, std::uint8_t flags, const std::string& hint);
    void StartOp(const std::string& msg, const std::string& hint = "");
    void StartProgressOp(const std::string& msg);
    void EndOp(const std::string& msg, const std::string& hint = "");
    void FailOp(const std::string& msg, const std::string& hint = "");
    // Operations that ended red since start; a larger command compares it around a
    // step to learn whether the step failed without raising.
    std::uint32_t FailedOps() const { return failedOps_; }
    void UpdateProgress(int position, int total);
    // Raises the abort the operator confirmed, if any.
    void CheckAbort();
    // An auto-program run, or one board of plug-and-program, begins: its time is
    // summed from zero, and an abort confirmed at any moment of it stays requested
    // across its inner operations until it ends the run.
    void BeginAutoProgramRun();
    void ResetButtonClick();
    void AppException(const std::exception& e);
    // Keeps the window busy across the inner operations of a larger command: while a
    // hold is open an inner EndOp reports but does not unlock.
    class THold {
    public:
        explicit THold(TMainWindow& window);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

    private:
        TMainWindow& window_;
    };
    // Keeps the window busy while a command that frames no operation of its own
    // works on the images (a file load reports only how it ended), so that a close
    // or a command arriving in its event processing is refused as during an
    // operation. There is nothing to abort; an EndOp inside reports, and the
    // window unlocks when the hold ends.
    class TBusyHold {
    public:
        explicit TBusyHold(TMainWindow& window);
        ~TBusyHold();
        TBusyHold(const TBusyHold&) = delete;
        TBusyHold& operator=(const TBusyHold&) = delete;

    private:
        TMainWindow& window_;
        THold hold_;
        bool madeBusy_;
    };
    void SetAbortEnabled(bool enabled);
    void ClearStatus();
    void SetCaptionInfo(const std::string& info);
    static std::string ShortenText(const std::string& text, int maxLen);
    // "ISP Initialized; Detected Device: ..." ending the current operation.
    void ReportDetectedDevice(const std::string& sig, TReportHint variant);

    // ---- selection ----------------------------------------------------------------------
    void SelectHardwareAndDevice(const std::string& deviceName, const std::string& hardwareName);
    // The selection's last step, which SkipConnect holds back: opens the programmer
    // and connects the target. A load that changed the device runs it once the
    // load is done.
    void OpenAndConnect();
    // Holds the selection back from connecting for as long as it lives, and gives
    // the flag back as it found it, also when the selection fails.
    class TSkipConnect {
    public:
        explicit TSkipConnect(TMainWindow& window) : window_(window), enclosing_(window.SkipConnect) {
            window_.SkipConnect = true;
        }
        ~TSkipConnect() { window_.SkipConnect = enclosing_; }
        TSkipConnect(const TSkipConnect&) = delete;
        TSkipConnect& operator=(const TSkipConnect&) = delete;
        // Whether whoever set the flag before connects afterwards.
        bool Enclosing() const { return enclosing_; }

    private:
        TMainWindow& window_;
        bool enclosing_;
    };
    // Programmers the selections made; a command that goes on with the programmer
    // after a step that may change the device compares it around the step to learn
    // whether the step replaced the programmer. The address cannot tell: the new
    // programmer may take the place the old one was freed from.
    std::uint32_t ProgrammersMade() const { return programmersMade_; }
    // Every explicit change of device or kind (the selectors, Quick Find, the swap
    // question, a project, an ELF signature) goes through here, so that each ends
    // in the same state: the new editor shows the device's factory fuses, not the
    // bytes the programmer kept.
    // The open project is left first (LeaveProject); false, with nothing changed,
    // when it stays open.
    bool ChangeDevice(const std::string& deviceName, const std::string& hardwareName);
    // A device named without a kind (Quick Find, an ELF signature) changed to
    // with the kind chosen for it; false when there is none, as no kind programs
    // the device (the operation then ended red), or when the open project stays
    // open.
    bool ChangeToDevice(const std::string& deviceName, const std::string& kind);
    // The current kind when it programs the device, so that a device it offers
    // keeps the programmer the operator set up; else KindForDevice.
    std::string KindToChangeTo(const std::string& deviceName, bool preferJtag) const;
    // The kind that programs the device: JTAG when preferred and the device has
    // it, else the first of ISP, UPDI, TPI and JTAG that does; empty when none.
    static std::string KindForDevice(const std::string& deviceName, bool preferJtag);
    std::string DeviceNameFromSignature(const std::string& sig) const;
    void HardwareSelectorChange();
    void DeviceSelectorChange();
    void USBconnectionChange();
    // Selects the connection box's entry without running its change handler.
    void SelectConnection(int index);
    // The swap that the "Different Device Detected!" dialog accepted during a driver
    // call, which the answer ended; carried out by RunCommand once the command is over.
    void RequestDeviceSwap(const std::string& sig);
    // A swap was accepted and still has a device to change to.
    bool SwapPending() const;
    // Before the swap is offered: a device the current kind does not program
    // raises, since the swap keeps the kind and would fall back to its first
    // device, whose connect finds the same device again.
    void RefuseSwapToAnotherKind(const std::string& sig) const;
    void MsgDlgButtonClick(const std::string& sig);
    void QuickfindExecute();
    void ProgrammerOptionsExecute();
    void ProgrammerStatusExecute();
    std::string FileVersionText() const;

    // ---- memory views ---------------------------------------------------------------------
    // Repaints the view after its image changed, dropping an edit the operator
    // began on the old bytes; after a load the commands reset it to the top.
    void RepaintView(TMemory memory);
    void ResetView(TMemory memory);
    // Fills the image with 0xFF and drops a pending edit.
    void ClearView(TMemory memory);
    void ShowTab(QWidget* tab);
    void FlashTabShow();
    void EEPROMTabShow();

    // ---- fuse editors -----------------------------------------------------------------------
    // Hands the hosted classic editor's values to the programmer.
    void StoreFuseEditorValues();

    // ---- the open project -------------------------------------------------------------------
    // A change the open project keeps (a memory file, the auto-program options, a
    // serial number counted on or taken back); nothing while no project is open.
    void MarkProjectModified();
    // Every route that ends, replaces or closes the open project (closing the
    // window, another project, a change of device or kind, the firmware update)
    // comes here before it changes anything. A modified project is offered for
    // saving with Yes, No and Cancel; No drops its changes but keeps in its file
    // the serial numbers given to boards. True when the project is closed and the
    // route may go on; false when it stays open as it was: Cancel (or Esc, or the
    // box's close button), a save that did not happen, or a count not kept.
    bool LeaveProject();
    // No project is open any more.
    void CloseProject();

    // ---- start-up and shutdown -----------------------------------------------------------
    // The deferred start-up; the window posts it to itself when first shown.
    void Initialize(const std::vector<std::string>& arguments);
    void Deinitialize();
    // The file that holds the global settings; empty when start-up found another
    // file in its place, which the program then leaves as it is.
    std::filesystem::path GlobalSettingsFile() const;
    // false while busy (the refusal box has then been shown).
    bool FileExitExecute();

signals:
    // The busy state changed; controls outside the window's commands follow it.
    void BusyChanged(bool busy);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildActions();
    void BuildMenus();
    void ConnectCommands();
    void SetDialogFilters();
    QAction* AddAction(const QString& name, const QString& caption, const QString& shortcut = {});
    void ShowLamp(const QString& fileName);
    void SetSelectorsEnabled(bool enabled);
    bool SelectionRefused();
    // The selectors show the kind, device and connection in use again.
    void ShowSelectionInUse();
    void Unlock();
    void InitializeProject(const std::string& argument);
    // The kind and device of the last run, or the first kind and its first device.
    void SelectLastHardwareAndDevice();
    void SelectLastWithoutProject();
    void SetTabShown(QWidget* tab, bool shown, bool enabled);
    // The view shows its image, or nothing.
    void ShowImage(TMemory memory, bool shown);
    void RunMemoryCommand(TMemory memory, const std::function<void()>& call);
    // A read into the memory's image; caption is the caption info of a complete
    // read of a memory whose image is named after its file, else nullptr.
    void ReadMemoryCommand(TMemory memory, const char* caption, const std::function<void()>& call);
    void DeviceCommands();
    void ReleaseFuseEditors();
    TFuseEditorForm* NewFuseEditor(TFuseEditorKind kind, const TDevice& device, std::uint16_t mask);
    void HostClassicFuseEditor(const TDevice& device, std::uint16_t mask);
    void HostUpdiFuseEditor(const TDevice& device, std::uint16_t mask);

    TPrompter& prompter_;
    std::unique_ptr<TWindowHost> host_;
    std::unique_ptr<TFusePrompts> fusePrompts_;
    bool busy_ = false;
    std::uint32_t failedOps_ = 0;
    std::uint32_t programmersMade_ = 0;
    int holds_ = 0;
    bool unlockDeferred_ = false;
    bool abortEnabled_ = true;
    // While the constructor wires the commands, enabled states wait for one
    // update at the end rather than one per command.
    bool wiringCommands_ = false;
    bool waitCursor_ = false;
    int commandDepth_ = 0;
    bool started_ = false;
    bool closing_ = false;
    // The global settings file was refused at start-up and is left as it is.
    bool keepGlobalSettingsFile_ = false;
    std::string pendingSwapSig_;
    bool swapPending_ = false;
    QString lampName_;

    std::map<QString, QAction*> actions_;
    std::map<QAction*, std::function<bool()>> enabledRules_;
    std::map<QAction*, std::function<bool()>> checkedRules_;
    std::map<QAction*, bool> handled_;
    std::map<QAction*, std::function<void()>> bodies_;
    std::set<const QAction*> runWhileBusy_;

    QComboBox* hardwareSelector_ = nullptr;
    QComboBox* deviceSelector_ = nullptr;
    QComboBox* usbConnection_ = nullptr;
    QPushButton* setupButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* memoryTabs_[4] = {};
    THexWindow* viewers_[4] = {};
    QWidget* fuseTab_ = nullptr;
    QWidget* fuseHost_ = nullptr;
    QLabel* noFusesLabel_ = nullptr;
    QWidget* statusTab_ = nullptr;
    TStatusList* statusList_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* statusImage_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* label12v_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    TProgressPacer progressPacer_;
    int lastConnection_ = -1;

public:
    // The file dialog filters the file commands use.
    QString FlashSaveFilter;
    QString EEPROMSaveFilter;
    QString EEPROMOpenFilter;
    QString FlashOpenFilter;
    QString ElfOpenFilter;
};

}  // namespace telvari
