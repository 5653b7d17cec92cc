#include "ui/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/Exceptions.h"
#include "fuses/forms/HostFusePrompts.h"
#include "programmers/bridge/UsbBridge.h"
#include "ui/dialogs/WindowPlacement.h"
#include "ui/hexview/HexWindow.h"
#include "ui/window/WheelGuard.h"
#include "ui/window/WindowHost.h"

namespace telvari {

TMainWindow::TMainWindow(TPrompter& prompter, const std::filesystem::path& configRoot, QWidget* parent)
    : QMainWindow(parent),
      prompter_(prompter),
      host_(std::make_unique<TWindowHost>(*this)),
      fusePrompts_(std::make_unique<THostFusePrompts>(*host_)) {
    Settings = configRoot.empty() ? std::make_unique<TISPSettings>() : std::make_unique<TISPSettings>(configRoot);
    setWindowTitle("TELVARI");
    // Before any control, so that it holds for every one: the window's own, the
    // fuse editors it hosts and the dialogs it opens.
    new TWheelGuard(this);
    BuildControls();
    BuildActions();
    BuildMenus();
    wiringCommands_ = true;
    ConnectCommands();
    wiringCommands_ = false;
    UpdateActions();
    SetDialogFilters();
    SetBridgeHost(host_.get());
    SetBusy(false);
    tabs_->setCurrentWidget(memoryTabs_[0]);
    // The designed size, widened where the desktop's fonts need more room.
    resize(QSize(629, 655).expandedTo(sizeHint()));
    CentreOnScreen(*this);
    // Enabled states also follow changes no command reports (such as a tab shown).
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TMainWindow::UpdateActions);
    timer->start(500);
}

TMainWindow::~TMainWindow() {
    // The hourglass belongs to the application: it must not outlive the window.
    if (waitCursor_) QApplication::restoreOverrideCursor();
    SetBridgeHost(nullptr);
    // Drivers keep a pointer to the host; it goes before the programmer would.
    if (Programmer) {
        Programmer->SetOnProgress(nullptr);
        Programmer->SetHost(nullptr);
    }
}

TProgrammerHost& TMainWindow::Host() { return *host_; }

QAction* TMainWindow::Action(const QString& name) const {
    const auto it = actions_.find(name);
    if (it == actions_.end()) throw std::out_of_range("No action named " + name.toStdString());
    return it->second;
}

THexWindow* TMainWindow::Viewer(TMemory memory) const { return viewers_[static_cast<int>(memory)]; }

QWidget* TMainWindow::Tab(TMemory memory) const { return memoryTabs_[static_cast<int>(memory)]; }

THexList& TMainWindow::Image(TMemory memory) {
    switch (memory) {
        case TMemory::Flash: return Project->Flash;
        case TMemory::EEPROM: return Project->EEPROM;
        case TMemory::UserRow: return Project->UserRow;
        case TMemory::BootRow: break;
    }
    return Project->BootRow;
}

bool TMainWindow::TabEnabled(QWidget* tab) const {
    const int index = tabs_->indexOf(tab);
    return index >= 0 && tabs_->isTabEnabled(index);
}

void TMainWindow::SetTabShown(QWidget* tab, bool shown, bool enabled) {
    const int index = tabs_->indexOf(tab);
    tabs_->setTabVisible(index, shown);
    tabs_->setTabEnabled(index, enabled);
}

void TMainWindow::ShowTab(QWidget* tab) {
    if (TabEnabled(tab)) tabs_->setCurrentWidget(tab);
}

void TMainWindow::BuildControls() {
    auto* bar = addToolBar("Selection");
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->addWidget(new QLabel(" Hardware "));
    // The boxes are sized by a fixed number of characters, so that the whole tool
    // bar fits the window's default width whatever names they hold.
    const auto sized = [](QComboBox* box, int characters) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(characters);
    };
    hardwareSelector_ = new QComboBox;
    sized(hardwareSelector_, 11);
    hardwareSelector_->setEnabled(false);
    bar->addWidget(hardwareSelector_);
    bar->addWidget(new QLabel(" Device "));
    deviceSelector_ = new QComboBox;
    sized(deviceSelector_, 11);
    deviceSelector_->setMaxVisibleItems(24);
    deviceSelector_->setToolTip("Choose main entry for device variants\r\n- P, A, PA, V, L etc");
    bar->addWidget(deviceSelector_);
    bar->addWidget(new QLabel(" Programmer "));
    usbConnection_ = new QComboBox;
    sized(usbConnection_, 8);
    bar->addWidget(usbConnection_);
    // The Setup and Reset buttons sit beside the status line: with Linux fonts the
    // tool bar has no room left for them at the window's default width.
    setupButton_ = new QPushButton("Setup");
    resetButton_ = new QPushButton("Reset");

    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(true);
    tabs_->setUsesScrollButtons(false);
    const char* titles[4] = {"Flash Memory", "EEPROM Memory", "User Row", "Boot Row"};
    for (int i = 0; i < 4; ++i) {
        memoryTabs_[i] = new QWidget;
        auto* layout = new QVBoxLayout(memoryTabs_[i]);
        layout->setContentsMargins(2, 2, 2, 2);
        viewers_[i] = new THexWindow;
        layout->addWidget(viewers_[i]);
        connect(this, &TMainWindow::BusyChanged, viewers_[i], &THexWindow::SetLocked);
    }
    fuseTab_ = new QWidget;
    auto* fuseLayout = new QVBoxLayout(fuseTab_);
    fuseLayout->setContentsMargins(2, 2, 2, 2);
    fuseHost_ = new QWidget;
    auto* hostLayout = new QVBoxLayout(fuseHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    noFusesLabel_ = new QLabel("No Fuses or Lockbits for this device.");
    noFusesLabel_->setAlignment(Qt::AlignCenter);
    hostLayout->addWidget(noFusesLabel_);
    // Each editor scrolls its own controls and keeps its command buttons in view.
    fuseLayout->addWidget(fuseHost_);
    statusTab_ = new QWidget;
    auto* statusLayout = new QVBoxLayout(statusTab_);
    statusLayout->setContentsMargins(2, 2, 2, 2);
    statusList_ = new TStatusList;
    statusList_->setContextMenuPolicy(Qt::ActionsContextMenu);
    statusLayout->addWidget(statusList_);

    tabs_->addTab(memoryTabs_[0], titles[0]);
    tabs_->addTab(memoryTabs_[1], titles[1]);
    tabs_->addTab(fuseTab_, "Fuses && Lock Bits");
    tabs_->addTab(memoryTabs_[2], titles[2]);
    tabs_->addTab(statusTab_, "Status");
    tabs_->addTab(memoryTabs_[3], titles[3]);
    // A VCL page caption doubles "&" to show one; Qt shows the text as written.
    tabs_->setTabText(tabs_->indexOf(fuseTab_), "Fuses && Lock Bits");
    tabs_->setTabEnabled(tabs_->indexOf(memoryTabs_[1]), false);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        QWidget* page = tabs_->currentWidget();
        if (page == memoryTabs_[0]) FlashTabShow();
        if (page == memoryTabs_[1]) EEPROMTabShow();
        if (page == statusTab_ && statusList_->count() > 0) statusList_->setCurrentRow(statusList_->count() - 1);
        UpdateActions();
    });

    auto* bottom = new QWidget;
    auto* grid = new QGridLayout(bottom);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(8);
    statusImage_ = new QLabel;
    statusImage_->setFixedSize(24, 24);
    statusImage_->setScaledContents(true);
    statusLabel_ = new QLabel;
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont bold = statusLabel_->font();
    bold.setBold(true);
    statusLabel_->setFont(bold);
    hintLabel_ = new QLabel;
    hintLabel_->setWordWrap(true);
    hintLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hintLabel_->setMinimumHeight(hintLabel_->fontMetrics().height() * 2 + 4);
    hintLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label12v_ = new QLabel("   ");
    progressBar_ = new QProgressBar;
    progressBar_->setTextVisible(false);
    progressBar_->setAutoFillBackground(true);
    progressBar_->setMaximumHeight(14);
    statusLabel_->setWordWrap(true);
    grid->addWidget(statusImage_, 0, 0, Qt::AlignVCenter);
    grid->addWidget(statusLabel_, 0, 1, 1, 4);
    grid->addWidget(hintLabel_, 1, 0, 1, 3);
    grid->addWidget(setupButton_, 1, 3, Qt::AlignTop);
    grid->addWidget(resetButton_, 1, 4, Qt::AlignTop);
    grid->addWidget(progressBar_, 2, 0, 1, 4);
    grid->addWidget(label12v_, 2, 4, Qt::AlignCenter);
    grid->setColumnStretch(1, 1);

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tabs_, 1);
    column->addWidget(bottom);
    setCentralWidget(central);

    connect(hardwareSelector_, &QComboBox::activated, this, [this] { RunCommand([this] { HardwareSelectorChange(); }); });
    connect(deviceSelector_, &QComboBox::activated, this, [this] { RunCommand([this] { DeviceSelectorChange(); }); });
    connect(usbConnection_, &QComboBox::activated, this, [this] { RunCommand([this] { USBconnectionChange(); }); });
}

void TMainWindow::SetDialogFilters() {
    FlashSaveFilter =
        "Intel Hex (*hex)|*.hex|Intel Hex - Full listing (*.hex)|*.hex|Motorola (*.s)|*.s|Extended Tektronix "
        "(*.tek)|*.tek|Tektronix (*.tek|*.tek|Atmel Generic 16-bit (*.hex)|*.hex|Atmel Generic 8-bit "
        "(*.hex)|*.hex|Binary (*.bin)|*.bin";
    EEPROMSaveFilter = FlashSaveFilter;
    EEPROMOpenFilter =
        "Auto-detect (*.*)|*.*|Hex (*.hex)|*.hex|Binary (*.bin)|*.bin|Motorola (*.s)|*.s|EEPROM File (*.eep)|*.eep";
    FlashOpenFilter = "Auto-detect (*.*)|*.*|Hex (*.hex)|*.hex|Binary (*.bin)|*.bin|Motorola (*.s)|*.s";
    ElfOpenFilter = "ELF (*.elf)|*.elf|Hex (*.hex)|*.hex|Auto-detect (*.*)|*.*";
}

void TMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (started_) return;
    started_ = true;
    // Initialisation runs once the window is on the screen.
    QTimer::singleShot(0, this, [this] {
        RunCommand([this] { Initialize(StartArguments); });
    });
}

void TMainWindow::SetCaptionInfo(const std::string& info) {
    CaptionInfo = info;
    QString caption = "TELVARI";
    if (!info.empty()) caption += " - " + QString::fromStdString(info);
    if (!ProjectFileName.empty())
        caption += " - Project: " + QFileInfo(QString::fromStdString(ProjectFileName)).fileName();
    setWindowTitle(caption);
}

void TMainWindow::FlashTabShow() {
    if (!Project) return;
    if (!Project->Flash.FileName.empty())
        SetCaptionInfo("Flash: " + QFileInfo(QString::fromStdString(Project->Flash.FileName)).fileName().toStdString());
    else if (!FlashFileName.empty())
        SetCaptionInfo("Flash: Read Data");
    else
        SetCaptionInfo("");
}

void TMainWindow::EEPROMTabShow() {
    if (!Project) return;
    if (!Project->EEPROM.FileName.empty())
        SetCaptionInfo("EEPROM: " +
                       QFileInfo(QString::fromStdString(Project->EEPROM.FileName)).fileName().toStdString());
    else if (!EEPROMFileName.empty())
        SetCaptionInfo("EEPROM: Read Data");
    else
        SetCaptionInfo("");
}

void TMainWindow::RepaintView(TMemory memory) { Viewer(memory)->ImageChanged(); }

void TMainWindow::ResetView(TMemory memory) { Viewer(memory)->SetData(&Image(memory)); }

void TMainWindow::ShowImage(TMemory memory, bool shown) { Viewer(memory)->SetData(shown ? &Image(memory) : nullptr); }

void TMainWindow::ClearView(TMemory memory) {
    Viewer(memory)->ClearData();
    RepaintView(memory);
}

bool TMainWindow::ViewOption(TViewOption option) const {
    switch (option) {
        case TViewOption::PopUpWarnings: return Action("PopUpWarnings1")->isChecked();
        case TViewOption::SignatureCheck: return Action("SignatureCheck1")->isChecked();
        case TViewOption::HardwareDiagnostics: return Action("HardwareDiagnostics1")->isChecked();
        case TViewOption::FuseWarnings: break;
    }
    return Action("FuseWarnings1")->isChecked();
}

void TMainWindow::SetViewOption(TViewOption option, bool checked) {
    switch (option) {
        case TViewOption::PopUpWarnings: Action("PopUpWarnings1")->setChecked(checked); return;
        case TViewOption::SignatureCheck:
            Action("SignatureCheck1")->setChecked(checked);
            DontAskAgain = !checked;
            return;
        case TViewOption::HardwareDiagnostics: Action("HardwareDiagnostics1")->setChecked(checked); return;
        case TViewOption::FuseWarnings: Action("FuseWarnings1")->setChecked(checked); return;
    }
}

}  // namespace telvari
