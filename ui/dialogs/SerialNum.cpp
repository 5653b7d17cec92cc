#include "ui/dialogs/SerialNum.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/SerialNumbering.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

// A radio group shows no selection only while its buttons are not exclusive.
void Select(QButtonGroup* group, int index) {
    QAbstractButton* wanted = group->button(index);
    if (wanted) {
        wanted->setChecked(true);
        return;
    }
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) button->setChecked(false);
    group->setExclusive(true);
}

}  // namespace

TSerialNum::TSerialNum(TMainWindow& window) : QDialog(&window), window_(window) {
    setWindowTitle("Serial Number Generation");
    auto* layout = new QVBoxLayout(this);

    rgSerialNumMode = new QGroupBox("Serial Numbering", this);
    modeLayout_ = new QVBoxLayout(rgSerialNumMode);
    modes_ = new QButtonGroup(this);
    layout->addWidget(rgSerialNumMode);

    rgSerialNumSize = new QGroupBox("Serial Number Size", this);
    auto* sizeLayout = new QVBoxLayout(rgSerialNumSize);
    sizes_ = new QButtonGroup(this);
    const char* const sizeNames[] = {"2 Byte", "3 Byte", "4 Byte"};
    for (int i = 0; i < 3; ++i) {
        SizeButtons[i] = new QRadioButton(sizeNames[i], rgSerialNumSize);
        sizes_->addButton(SizeButtons[i], i);
        sizeLayout->addWidget(SizeButtons[i]);
    }
    SizeButtons[0]->setChecked(true);
    layout->addWidget(rgSerialNumSize);

    auto* numbers = new QGridLayout;
    Label1 = new QLabel("Current Serial Number:", this);
    heCurrentSerial = new THexEdit(this);
    heCurrentSerial->SetMaxLength(8);
    Label2 = new QLabel("Location:", this);
    heSerialLocation = new THexEdit(this);
    heSerialLocation->SetMaxLength(6);
    numbers->addWidget(Label1, 0, 0);
    numbers->addWidget(heCurrentSerial, 0, 1);
    numbers->addWidget(Label2, 1, 0);
    numbers->addWidget(heSerialLocation, 1, 1);
    layout->addLayout(numbers);

    RadioGroup1 = new QGroupBox("Serial Number Base", this);
    auto* baseLayout = new QHBoxLayout(RadioGroup1);
    auto* bases = new QButtonGroup(this);
    const char* const baseNames[] = {"Binary", "Decimal", "Hexadecimal", "Octal"};
    for (int i = 0; i < 4; ++i) {
        BaseButtons[i] = new QRadioButton(baseNames[i], RadioGroup1);
        bases->addButton(BaseButtons[i], i);
        baseLayout->addWidget(BaseButtons[i]);
    }
    BaseButtons[2]->setChecked(true);
    connect(bases, &QButtonGroup::idClicked, this, [this](int index) { RadioGroup1Click(index); });
    layout->addWidget(RadioGroup1);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton("Cancel", this);
    Button3 = new QPushButton("Clear", this);
    Button2 = new QPushButton("OK", this);
    // Enter anywhere on the form means OK, also with another button focused.
    for (QPushButton* button : {Button1, Button3, Button2}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    Button2->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { window_.RunCommand([this] { Button2Click(); }); });
    // OK writes the number into an image that a running operation may be programming.
    window.LockWhileBusy(Button2);
    layout->addLayout(buttons);

    init();
    window.OnTriggered("SerialNumbers", [this] { SeialNumbers1Click(); });
    window.SerialNumbersForKind = [this] { init(); };
    window.RollBackSerialNumber = [this] { RollBackSerialNumber(); };
}

TSerialNumberValues TSerialNum::Values() const {
    TSerialNumberValues values;
    values.CurrentSerial = heCurrentSerial->Value();
    values.SerialLocation = heSerialLocation->Value();
    values.Mode = modes_->checkedId();
    values.Size = sizes_->checkedId();
    return values;
}

void TSerialNum::SetValues(const TSerialNumberValues& values) {
    Select(modes_, values.Mode);
    Select(sizes_, values.Size);
    heCurrentSerial->SetValue(values.CurrentSerial);
    heSerialLocation->SetValue(values.SerialLocation);
}

void TSerialNum::init() {
    for (QAbstractButton* button : modes_->buttons()) {
        modes_->removeButton(button);
        delete button;
    }
    const std::string kind = window_.Programmer ? window_.Programmer->HardwareName : std::string();
    int index = 0;
    for (const std::string& name : TSerialNumbering::ModeNames(kind)) {
        auto* button = new QRadioButton(QString::fromStdString(name), rgSerialNumMode);
        modes_->addButton(button, index++);
        modeLayout_->addWidget(button);
        connect(button, &QRadioButton::clicked, this, [this] { rgSerialNumModeClick(); });
    }
}

void TSerialNum::SeialNumbers1Click() {
    show();
    raise();
    activateWindow();
}

void TSerialNum::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Rebuilding the list drops the selection; the stored mode is what OK writes by.
    const TSerialNumberValues stored = Values();
    init();
    Select(modes_, stored.Mode);
    Select(sizes_, stored.Size);
    rgSerialNumModeClick();
}

void TSerialNum::Button2Click() {
    if (window_.Programmer) window_.Programmer->SaveSettings();
    const TSerialNumWrite written =
        window_.Project ? TSerialNumbering(Values()).WriteTo(*window_.Project) : TSerialNumWrite{};
    if (!written.Refusal.empty()) {
        window_.Prompter().ShowMessage(TMessageIcon::Information, QString::fromStdString(written.Refusal));
        return;
    }
    if (written.Image) {
        for (const TMemory memory : {TMemory::Flash, TMemory::EEPROM, TMemory::UserRow}) {
            window_.RepaintView(memory);
            if (&window_.Image(memory) == written.Image) window_.ShowTab(window_.Tab(memory));
        }
    }
    close();
}

void TSerialNum::Button1Click() { close(); }

void TSerialNum::Button3Click() {
    Select(modes_, snDisabled);
    rgSerialNumModeClick();
    heCurrentSerial->SetValue(0);
    heSerialLocation->SetValue(0);
}

std::string TSerialNum::IncrementSerialNumber() {
    TSerialNumberValues next = Values();
    const std::optional<std::uint32_t> number = TSerialNumbering(next).Next();
    std::string refusal = TSerialNumbering::TooLargeText;
    if (number) {
        next.CurrentSerial = *number;
        refusal = window_.Project ? TSerialNumbering(next).Refusal(*window_.Project) : "";
    }
    // Checked before counting on, so that a refused number is not used up. OK then
    // writes the same values, which this check has passed.
    if (!refusal.empty()) {
        window_.Prompter().ShowMessage(TMessageIcon::Information, QString::fromStdString(refusal));
        return refusal;
    }
    heCurrentSerial->SetValue(next.CurrentSerial);
    Button2Click();
    givenBefore_ = lastGiven_;
    lastGiven_ = next.CurrentSerial;
    return {};
}

void TSerialNum::RollBackSerialNumber() {
    const std::optional<std::uint32_t> number = TSerialNumbering(Values()).Previous();
    if (!number) return;
    heCurrentSerial->SetValue(*number);
    Button2Click();
    lastGiven_ = givenBefore_;
}

void TSerialNum::ForgetGiven() {
    lastGiven_.reset();
    givenBefore_.reset();
}

QRadioButton* TSerialNum::ModeButton(int index) const { return qobject_cast<QRadioButton*>(modes_->button(index)); }

int TSerialNum::ModeCount() const { return static_cast<int>(modes_->buttons().size()); }

void TSerialNum::rgSerialNumModeClick() {
    const bool enabled = modes_->checkedId() != snDisabled;
    for (QWidget* control : std::initializer_list<QWidget*>{rgSerialNumSize, Label1, Label2, heCurrentSerial, heSerialLocation})
        control->setEnabled(enabled);
}

void TSerialNum::RadioGroup1Click(int index) {
    const TEditBase bases[] = {ebBin, ebDec, ebHex, ebOct};
    heCurrentSerial->SetNumBase(bases[index]);
}

}  // namespace telvari
