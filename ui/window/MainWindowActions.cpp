/*
 * Creates the window's commands from one table, places them in the menu bar, the context menus and
 * the tool bar, and decides when each can be used. BuildActions has to run before BuildMenus and
 * before a command is wired, because the rest finds its action by name. OnTriggered then attaches
 * a body, and the two rule setters attach conditions. UpdateActions evaluates those conditions
 * together with the busy state and writes the result to the actions, from where Qt's changed
 * signal carries it on to context menu entries and buttons.
 */
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "ui/hexview/HexWindow.h"
#include "ui/window/MainWindow.h"

namespace telvari {

namespace {

// One row of the command table. A null Shortcut means that the command has no key, and a null
// Alternative that it has no second one.
struct TActionEntry {
    // Serves as the key in actions_ and as the object name of the action. The spelling follows no
    // single pattern (userrowsave beside BootrowSave), so copy it exactly when referring to a
    // command.
    const char* Name;
    // A single & marks the mnemonic letter and a double one prints an ampersand: "Fuses &&
    // &Lockbits" shows as "Fuses & Lockbits" with L as its mnemonic.
    const char* Caption;
    // Linux takes Ctrl+Alt+F-keys for its consoles: those actions get a Ctrl+Shift
    // alternative, shown in the menu, and keep the original as a second shortcut.
    const char* Shortcut;
    // The second key of an entry that also has a Shortcut: ProgramFlash shows Ctrl+Shift+F6 in the
    // menu and answers to Ctrl+Alt+F6 as well.
    const char* Alternative;
};

// Every command of the window, by the name the commands look it up with.
constexpr TActionEntry ActionEntries[] = {
    {"LoadFlash", "&Flash...", "Ctrl+O", nullptr},
    {"LoadEEPROM", "&EEPROM...", "Ctrl+Alt+O", nullptr},
    {"LoadUser", "User Row...", nullptr, nullptr},
    {"LoadElf", "ELF or Combined Hex File...", nullptr, nullptr},
    {"LoadBootrow", "Bootrow...", nullptr, nullptr},
    {"SaveFlash", "&Flash", nullptr, nullptr},
    {"SaveEEPROM", "&EEPROM", nullptr, nullptr},
    {"userrowsave", "User Row", nullptr, nullptr},
    {"BootrowSave", "Bootrow", nullptr, nullptr},
    {"SaveAll", "Combined Hex file", nullptr, nullptr},
    {"ReloadFlash", "&Flash", "Ctrl+R", nullptr},
    {"ReloadEEPROM", "&EEPROM", "Ctrl+Alt+R", nullptr},
    {"reloaduser", "User Row", nullptr, nullptr},
    {"ReloadBootrow", "Bootrow", nullptr, nullptr},
    {"ReloadElf", "ELF File", nullptr, nullptr},
    {"LoadWorkSpace", "Load Project Settings", nullptr, nullptr},
    {"SaveWorkspace", "Save Project Settings", nullptr, nullptr},
    {"FileExit", "E&xit", nullptr, nullptr},
    {"Quickfind", "Quick Find", nullptr, nullptr},
    {"DeviceErase", "&Erase", nullptr, nullptr},
    {"calibrc", "Copy RC &Calibration Byte", nullptr, nullptr},
    {"ProgramFlash", "&Flash", "Ctrl+Shift+F6", "Ctrl+Alt+F6"},
    {"ProgramEEPROM", "&EEPROM", "Ctrl+Shift+F7", "Ctrl+Alt+F7"},
    {"ProgramUser", "User Row", nullptr, nullptr},
    {"ProgramBootrow", "Bootrow", nullptr, nullptr},
    {"ProgramFuses", "Program Fuses", nullptr, nullptr},
    {"ProgramLockbits", "Security &Lockbits", nullptr, nullptr},
    {"ReadFlash", "&Flash", "Ctrl+F6", nullptr},
    {"ReadEEPROM", "&EEPROM", "Ctrl+F7", nullptr},
    {"ReadUser", "User Row", nullptr, nullptr},
    {"readbootrow", "Bootrow", nullptr, nullptr},
    {"ReadFuses", "Read Fuses", nullptr, nullptr},
    {"ReadLockBits", "Security &Lockbits", nullptr, nullptr},
    {"ReadCal", "RC &Calibration Byte", nullptr, nullptr},
    {"VerifyFlash", "&Flash", "F6", nullptr},
    {"Verifyeeprom", "&EEPROM", "F7", nullptr},
    {"VerifyUser", "User Row", nullptr, nullptr},
    {"VerifyBootrow", "Bootrow", nullptr, nullptr},
    {"FullVerifyFlash", "Flash", nullptr, nullptr},
    {"FullVerifyEEPROM", "EEPROM", nullptr, nullptr},
    {"DeviceRun", "R&un", "F9", nullptr},
    {"AutoProgram", "&Auto Program", "F5", nullptr},
    {"AutoProgramOptions", "Auto Program &Options...", nullptr, nullptr},
    {"PlugAndProgram", "Plug and Program Mode", "F8", nullptr},
    {"ResetTarget", "Reset Target", "Shift+F9", nullptr},
    {"Action12v", "12V Entry ", nullptr, nullptr},
    {"ViewCheckSum", "CRC &Checksums", nullptr, nullptr},
    {"ProgrammerStatus", "&Information", nullptr, nullptr},
    {"ProgrammerOptions", "&Setup", nullptr, nullptr},
    {"ViewFlash", "&Flash", "F10", nullptr},
    {"ViewEEPROM", "&EEPROM", "F11", nullptr},
    {"ViewFuses", "Fuses && &Lockbits", "F12", nullptr},
    {"viewUser", "User Row", nullptr, nullptr},
    {"ViewStatus", "&Status", nullptr, nullptr},
    {"PopUpWarnings1", "Pop up Warnings", nullptr, nullptr},
    {"SignatureCheck1", "Signature Check", nullptr, nullptr},
    {"HardwareDiagnostics1", "Hardware Diagnostics", nullptr, nullptr},
    {"FuseWarnings1", "Fuse Warnings", nullptr, nullptr},
    {"SerialNumbers", "Serial Numbers", nullptr, nullptr},
    {"RandomData1", "Random Data", nullptr, nullptr},
    {"PageFile", "Generate Paged Test File", nullptr, nullptr},
    {"FillWithXPagesofData1", "Fill With X Pages of Data", nullptr, nullptr},
    {"EncodeFile1", "Encode File", nullptr, nullptr},
    {"Copydevicelisttoclipboard1", "Copy device list to clipboard.", nullptr, nullptr},
    {"Programming1", "Programming", nullptr, nullptr},
    {"NewZcommand1", "New 'Z' command", nullptr, nullptr},
    {"USBconfig1", "USBconfig", nullptr, nullptr},
    {"HelpTopics", "Help Topics", "F1", nullptr},
    {"HardwareManual", "Hardware Manual", nullptr, nullptr},
    {"ViewReadMe", "&Readme", nullptr, nullptr},
    {"Homepage1", "Home Page", nullptr, nullptr},
    {"Checkforupdate1", "Check for update", nullptr, nullptr},
    {"About", "&About", nullptr, nullptr},
    {"FirmwareUpdate", "Firmware Update", nullptr, nullptr},
    {"ClearFlashBuffer", "Clear Flash Buffer", nullptr, nullptr},
    {"ClearEEPROMBuffer", "Clear EEPROM Buffer", nullptr, nullptr},
    {"ClearUserBuffer", "Clear User Row Buffer", nullptr, nullptr},
    {"statusClear", "Clear Status", nullptr, nullptr},
    {"StatusSave", "Save to File", nullptr, nullptr},
    {"ResetIt", "Reset", "Ctrl+A", nullptr},
};

// The commands that stay available while an operation runs: Abort, Exit (which
// refuses by itself), and those that touch neither the programmer, the memory
// images nor the project (Serial Numbers only shows its dialog, whose OK waits for
// the operation; the readme is not one of them, it frames itself as an operation).
// The operation's progress lets clicks and shortcuts through, so every other
// command is refused then, whatever its own rule says.
constexpr const char* RunWhileBusy[] = {
    "ResetIt", "FileExit",
    "ViewFlash", "ViewEEPROM", "ViewFuses", "viewUser", "ViewStatus",
    "PopUpWarnings1", "SignatureCheck1", "HardwareDiagnostics1", "FuseWarnings1",
    "SerialNumbers", "statusClear", "StatusSave", "Copydevicelisttoclipboard1",
    "HelpTopics", "HardwareManual", "Homepage1", "Checkforupdate1", "About",
};

// The view context menus: their own captions for commands of the menus.
struct TContextItem {
    // Has to make sense without a menu title above it: "Reload Flash File" stands here for an
    // action that is just "&Flash" under Reload.
    const char* Caption;
    // Must be the name of an entry in ActionEntries, since AddContextMenu dereferences the action
    // it gets for it.
    const char* Action;
};

// Gives the view one proxy action per item, because a QAction has a single caption and the menu
// bar already uses the target's. A proxy holds no logic: it copies the enabled state of its target
// and passes the trigger on, so both routes run the same command under the same rules. The view
// owns the proxies.
void AddContextMenu(QWidget* view, const std::initializer_list<TContextItem>& items, const TMainWindow& window) {
    // With this policy Qt builds the context menu from the widget's own actions, in the order in
    // which they were added.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const TContextItem& item : items) {
        QAction* target = window.Action(item.Action);
        auto* proxy = new QAction(item.Caption, view);
        // The changed signal reports later changes alone, so the present state has to be copied
        // once by hand.
        proxy->setEnabled(target->isEnabled());
        // The proxy is the context object of the connection, so Qt drops the lambda when the view
        // deletes the proxy, and the captured pointer is not used after that.
        QObject::connect(target, &QAction::changed, proxy, [proxy, target] { proxy->setEnabled(target->isEnabled()); });
        QObject::connect(proxy, &QAction::triggered, target, &QAction::trigger);
        view->addAction(proxy);
    }
}

}  // namespace

// Creates an action owned by the window and files it in actions_ under its name. Names must be
// unique: a second call with the same name would replace the map entry while the first action
// stayed on the window with its shortcut.
QAction* TMainWindow::AddAction(const QString& name, const QString& caption, const QString& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
    // Shortcuts work while any part of the window has the focus, menus closed too.
    action->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only for an action that belongs to a widget. Adding it to the window covers
    // commands that BuildMenus puts in no menu, such as ResetIt with its Ctrl+A.
    addAction(action);
    actions_[name] = action;
    return action;
}

// Creates the whole command set first, then sets the properties that the table has no column for.
// The later loops look actions up by name, so they must stay behind the first one.
void TMainWindow::BuildActions() {
    for (const TActionEntry& entry : ActionEntries) {
        QAction* action = AddAction(entry.Name, entry.Caption, entry.Shortcut ? entry.Shortcut : "");
        // setShortcuts replaces the key that AddAction has set, so the list repeats it. It comes
        // first because menus display the first shortcut of the list.
        if (entry.Alternative)
            action->setShortcuts({QKeySequence(entry.Shortcut), QKeySequence(entry.Alternative)});
    }
    // A checkable action flips its own mark when it is clicked, before its triggered signal goes
    // out.
    for (const char* name : {"PopUpWarnings1", "SignatureCheck1", "HardwareDiagnostics1", "FuseWarnings1"})
        Action(name)->setCheckable(true);
    // Resolves the names to pointers once, so that UpdateActions can test membership without
    // comparing strings.
    for (const char* name : RunWhileBusy) runWhileBusy_.insert(Action(name));
    // Where one of these has a checked rule, the mark left by a click lasts until the next
    // UpdateActions, which sets it from the rule again.
    for (const char* name : {"ViewFlash", "ViewEEPROM", "ViewFuses", "viewUser", "ViewStatus", "Action12v"})
        Action(name)->setCheckable(true);
    // Comes before the toggled connection below, so setting this initial value does not run the
    // handler that writes DontAskAgain.
    SetViewOption(TViewOption::SignatureCheck, true);
    // The handlers of these live with their own commands; the window only flips them.
    for (const char* name : {"PopUpWarnings1", "HardwareDiagnostics1", "FuseWarnings1"}) handled_[Action(name)] = true;
    // The flag is the inverse of the mark: switching the check off sets DontAskAgain to true. The
    // toggled signal also reports changes made by code, which triggered does not.
    connect(Action("SignatureCheck1"), &QAction::toggled, this, [this](bool checked) { DontAskAgain = !checked; });
    // This command has a toggled handler instead of a body from OnTriggered, so it is marked as
    // handled by hand; otherwise UpdateActions would grey it out.
    handled_[Action("SignatureCheck1")] = true;
}

// Places the existing actions and creates no commands of its own apart from the context menu
// proxies. It needs the viewers, the status list and the tool-bar buttons to exist already. The
// order of the calls is the order on screen.
void TMainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu("&File");
    QMenu* load = file->addMenu("&Load");
    for (const char* name : {"LoadFlash", "LoadEEPROM", "LoadUser", "LoadElf", "LoadBootrow"}) load->addAction(Action(name));
    QMenu* save = file->addMenu("&Save");
    for (const char* name : {"SaveFlash", "SaveEEPROM", "userrowsave", "BootrowSave", "SaveAll"}) save->addAction(Action(name));
    QMenu* reload = file->addMenu("&Reload");
    for (const char* name : {"ReloadFlash", "ReloadEEPROM", "reloaduser", "ReloadBootrow", "ReloadElf"})
        reload->addAction(Action(name));
    file->addSeparator();
    file->addAction(Action("LoadWorkSpace"));
    file->addAction(Action("SaveWorkspace"));
    file->addSeparator();
    file->addAction(Action("FileExit"));

    QMenu* device = bar->addMenu("&Device");
    device->addAction(Action("Quickfind"));
    device->addSeparator();
    device->addAction(Action("DeviceErase"));
    device->addAction(Action("calibrc"));
    QMenu* program = device->addMenu("&Program");
    for (const char* name : {"ProgramFlash", "ProgramEEPROM", "ProgramUser", "ProgramBootrow", "ProgramFuses", "ProgramLockbits"})
        program->addAction(Action(name));
    QMenu* read = device->addMenu("&Read");
    for (const char* name : {"ReadFlash", "ReadEEPROM", "ReadUser", "readbootrow", "ReadFuses", "ReadLockBits", "ReadCal"})
        read->addAction(Action(name));
    QMenu* verify = device->addMenu("&Verify");
    for (const char* name : {"VerifyFlash", "Verifyeeprom", "VerifyUser", "VerifyBootrow"}) verify->addAction(Action(name));
    QMenu* fullVerify = device->addMenu("Full Verify");
    fullVerify->addAction(Action("FullVerifyFlash"));
    fullVerify->addAction(Action("FullVerifyEEPROM"));
    // The entry of a submenu in its parent is its menuAction, so that is what gets hidden;
    // setVisible on the QMenu itself would act on the popup. The two actions inside still exist
    // and can be found by name.
    fullVerify->menuAction()->setVisible(false);
    device->addSeparator();
    device->addAction(Action("DeviceRun"));
    device->addAction(Action("AutoProgram"));
    device->addAction(Action("AutoProgramOptions"));
    device->addAction(Action("PlugAndProgram"));
    device->addAction(Action("ResetTarget"));
    device->addAction(Action("Action12v"));

    QMenu* view = bar->addMenu("&View");
    view->addAction(Action("ViewCheckSum"));
    view->addSeparator();
    view->addAction(Action("ProgrammerStatus"));
    view->addAction(Action("ProgrammerOptions"));
    view->addSeparator();
    for (const char* name : {"ViewFlash", "ViewEEPROM", "ViewFuses", "viewUser", "ViewStatus"}) view->addAction(Action(name));
    view->addSeparator();
    for (const char* name : {"PopUpWarnings1", "SignatureCheck1", "HardwareDiagnostics1", "FuseWarnings1"})
        view->addAction(Action(name));

    // Sits on the bar as a plain action, so a click runs the command at once instead of opening a
    // menu.
    bar->addAction(Action("SerialNumbers"));
    QMenu* support = bar->addMenu("Support");
    support->setObjectName("Support1");
    // Hides the whole Support branch with its submenus. Its actions remain registered and go on
    // being updated like the others.
    support->menuAction()->setVisible(false);
    QMenu* generate = support->addMenu("Generate Test Files");
    for (const char* name : {"RandomData1", "PageFile", "FillWithXPagesofData1"}) generate->addAction(Action(name));
    QMenu* build = support->addMenu("Build Tools");
    for (const char* name : {"EncodeFile1", "Copydevicelisttoclipboard1"}) build->addAction(Action(name));
    QMenu* routines = support->addMenu("Test Routines");
    for (const char* name : {"Programming1", "NewZcommand1"}) routines->addAction(Action(name));
    support->addAction(Action("USBconfig1"));

    QMenu* help = bar->addMenu("&Help");
    for (const char* name : {"HelpTopics", "HardwareManual", "ViewReadMe"}) help->addAction(Action(name));
    help->addSeparator();
    help->addAction(Action("FirmwareUpdate"));
    QMenu* online = help->addMenu("Online");
    online->setObjectName("Online1");
    online->addAction(Action("Homepage1"));
    online->addAction(Action("Checkforupdate1"));
    help->addSeparator();
    help->addAction(Action("About"));

    // The clear commands of the three buffers are in none of the menus above, so these context
    // menus are where the user reaches them.
    AddContextMenu(Viewer(TMemory::Flash),
                   {{"Reload Flash File", "ReloadFlash"}, {"Load New Flash File", "LoadFlash"},
                    {"Clear Flash Buffer", "ClearFlashBuffer"}, {"Program Flash", "ProgramFlash"},
                    {"Verify Flash", "VerifyFlash"}, {"Read Flash", "ReadFlash"}},
                   *this);
    AddContextMenu(Viewer(TMemory::EEPROM),
                   {{"Reload EEPROM File", "ReloadEEPROM"}, {"Load New EEPROM File", "LoadEEPROM"},
                    {"Clear EEPROM Buffer", "ClearEEPROMBuffer"}, {"Program EEPROM", "ProgramEEPROM"},
                    {"Verify EEPROM", "Verifyeeprom"}, {"Read EEPROM", "ReadEEPROM"}},
                   *this);
    AddContextMenu(Viewer(TMemory::UserRow),
                   {{"Reload User Row", "reloaduser"}, {"Load User Row", "LoadUser"},
                    {"Clear User Row Buffer", "ClearUserBuffer"}, {"Program User Row", "ProgramUser"},
                    {"Verify User Row", "VerifyUser"}, {"Read User Row", "ReadUser"}},
                   *this);
    // These two go in without proxies, because their table captions already read well on their
    // own.
    statusList_->addAction(Action("statusClear"));
    statusList_->addAction(Action("StatusSave"));

    // The tool-bar buttons mirror their actions.
    auto mirror = [](QPushButton* button, QAction* action) {
        // A click triggers the action, so button, menu entry and shortcut end in the same handler.
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // Copies the enabled state but not the text, which leaves StartOp and Unlock free to
        // switch the reset button between "Abort" and "Reset".
        QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    };
    mirror(setupButton_, Action("ProgrammerOptions"));
    mirror(resetButton_, Action("ResetIt"));
}

// Makes a command live: marks it as handled, keeps the body for Perform and runs it through
// RunCommand when the action is triggered. Call it once per name. A second call would replace the
// stored body but add a connection, so a click would then run both.
void TMainWindow::OnTriggered(const QString& name, std::function<void()> body) {
    QAction* action = Action(name);
    handled_[action] = true;
    // Stores a copy, which has to happen before the capture on the next line moves the body away.
    bodies_[action] = body;
    connect(action, &QAction::triggered, this, [this, body = std::move(body)] { RunCommand(body); });
    // While wiringCommands_ is set the refresh is skipped, so the code that wires many commands in
    // a row needs one UpdateActions afterwards.
    if (!wiringCommands_) UpdateActions();
}

// Runs the body directly, without RunCommand and without looking at whether the action is enabled.
// A command that has no body is silently ignored.
void TMainWindow::Perform(const QString& name) {
    const auto body = bodies_.find(Action(name));
    if (body != bodies_.end()) body->second();
}

// Stores the condition under which a handled command is enabled, replacing an earlier one.
// UpdateActions calls it on every refresh, so a rule should be quick and must not cause another
// refresh, which would recurse.
void TMainWindow::SetEnabledRule(const QString& name, std::function<bool()> rule) {
    enabledRules_[Action(name)] = std::move(rule);
    if (!wiringCommands_) UpdateActions();
}

// Unlike an enabled rule, this one is also evaluated for a command that has no handler yet.
void TMainWindow::SetCheckedRule(const QString& name, std::function<bool()> rule) {
    checkedRules_[Action(name)] = std::move(rule);
    if (!wiringCommands_) UpdateActions();
}

// Recomputes every action from scratch, each test able only to withdraw what the one before
// allowed. For example, ProgramFlash with a rule that returns true is still disabled while busy_
// is set, since it is not in runWhileBusy_, whereas ResetIt passes that test and then depends on
// abortEnabled_.
void TMainWindow::UpdateActions() {
    for (const auto& [name, action] : actions_) {
        // A command that is not built in yet stays greyed out.
        bool enabled = handled_.contains(action);
        if (enabled) {
            const auto rule = enabledRules_.find(action);
            // A handled command without a rule stays enabled.
            if (rule != enabledRules_.end()) enabled = rule->second();
        }
        if (busy_ && !runWhileBusy_.contains(action)) enabled = false;
        // This applies when the window is idle too: with abortEnabled_ false, ResetIt is
        // unavailable for resetting as well as for aborting.
        if (action == Action("ResetIt")) enabled = enabled && abortEnabled_;
        // Qt emits changed only if the state differs, so a refresh that alters nothing does not
        // reach the proxies and buttons.
        action->setEnabled(enabled);
        const auto checked = checkedRules_.find(action);
        // setChecked can emit toggled but never triggered, so restoring a mark does not run the
        // command's body.
        if (checked != checkedRules_.end()) action->setChecked(checked->second());
    }
}

}  // namespace telvari
