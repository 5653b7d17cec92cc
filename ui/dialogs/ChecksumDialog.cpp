#include "ui/dialogs/ChecksumDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "app/Checksum.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

// The hourglass for the length of one calculation, restored however it ends.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

void Show(TChecksumKind kind, const THexList* image, QLineEdit* whole, QLineEdit* used) {
    if (!image) return;
    const TImageChecksums values = ImageChecksums(kind, *image);
    whole->setText(QString::fromStdString(values.Whole));
    used->setText(QString::fromStdString(values.Used));
}

}  // namespace

TCheckSumBox::TCheckSumBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Checksum:");
    auto* layout = new QVBoxLayout(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    // Typed names are looked up, never added to the list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string_view name : ChecksumNames) ComboBox1->addItem(QString::fromUtf8(name.data(), name.size()));
    ComboBox1->setCurrentIndex(0);
    layout->addWidget(ComboBox1);

    auto* grid = new QGridLayout;
    const auto field = [this, grid](const char* caption, int row) {
        auto* label = new QLabel(caption, this);
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        return std::pair{label, edit};
    };
    FlashCheck = field("Flash Buffer:", 0).second;
    UsedFlash = field("Used Flash:", 1).second;
    std::tie(EEPROMLabel, EEPROMCheck) = field("EEPROM Buffer:", 2);
    std::tie(UsedEEPROMLabel, UsedEEPROM) = field("Used EEPROM:", 3);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton("Close", this);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TCheckSumBox::Calculate);
}

bool TCheckSumBox::Execute(TPrompter& prompter, THexList* flash, THexList* eeprom) {
    flashBuffer_ = flash;
    eepromBuffer_ = eeprom;
    EEPROMCheck->clear();
    UsedEEPROM->clear();
    for (QWidget* widget : std::initializer_list<QWidget*>{EEPROMLabel, EEPROMCheck, UsedEEPROMLabel, UsedEEPROM})
        widget->setEnabled(eeprom != nullptr);
    Calculate(ComboBox1->currentText());
    prompter.ExecDialog(*this);
    flashBuffer_ = nullptr;
    eepromBuffer_ = nullptr;
    return true;
}

void TCheckSumBox::Calculate(const QString& algorithmName) {
    const TBusyCursor busy;
    const std::optional<TChecksumKind> kind = ChecksumKindByName(algorithmName.toStdString());
    if (!kind) {
        for (QLineEdit* edit : {FlashCheck, UsedFlash, EEPROMCheck, UsedEEPROM}) edit->clear();
        return;
    }
    Show(*kind, flashBuffer_, FlashCheck, UsedFlash);
    Show(*kind, eepromBuffer_, EEPROMCheck, UsedEEPROM);
}

}  // namespace telvari
