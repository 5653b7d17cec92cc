#include "fuses/forms/EditHexForm.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "fuses/forms/DialogButtons.h"
#include "fuses/forms/HexByteEdit.h"

namespace telvari {

namespace {

constexpr int EntryDigits = 8;
constexpr std::size_t Fuse4 = 4;

constexpr std::array<const char*, 7> EntryTitles = {
    "FUSE00: WDTCFG", "FUSE01: BODCFG", "FUSE02: OSCCFG", nullptr, "FUSE04: TCD0CFG", "FUSE05: SYSCFG0",
    "FUSE06: SYSCFG1",
};

}  // namespace

TeditHexForm::TeditHexForm(const TUpdiFuseModel& model, QWidget* parent)
    : QDialog(parent), model_(model), entries_(model.HexEntries()) {
    setModal(true);
    setWindowTitle(tr("Edit Fuses "));
    auto* fields = new QFormLayout;
    for (std::size_t i = 0; i < EntryTitles.size(); ++i) {
        if (EntryTitles[i] == nullptr) continue;
        auto* label = new QLabel(tr(EntryTitles[i]), this);
        // A fuse is one byte: a larger number would lose its upper digits unseen.
        auto* edit = new THexByteEdit(EntryDigits, true, this);
        edit->setObjectName(QStringLiteral("Fuse%1Edit").arg(i));
        edits_[i] = edit;
        fields->addRow(label, edit);
        if (i == Fuse4 && !entries_.Fuse04Shown) {
            label->hide();
            edit->hide();
        } else {
            edit->SetValue(ParseFuseText(entries_.Texts[i]));
        }
    }
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName("CloseButton");
    connect(close, &QPushButton::clicked, this, &TeditHexForm::CloseClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Hex Values"), this));
    layout->addLayout(fields);
    layout->addLayout(DialogButtonRow(this, close, "CancelButton"));
}

void TeditHexForm::CloseClick() {
    std::array<std::optional<std::uint32_t>, 7> values{};
    for (std::size_t i = 0; i < edits_.size(); ++i)
        if (edits_[i] != nullptr) values[i] = edits_[i]->Entered();
    model_.CloseHexEntries(entries_, values);
    accept();
}

}  // namespace telvari
