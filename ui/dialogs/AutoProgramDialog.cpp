#include "ui/dialogs/AutoProgramDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "ui/dialogs/WindowPlacement.h"
#include "ui/window/Prompter.h"

namespace telvari {

TAutoProgramDialog::TAutoProgramDialog(TPrompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), prompter_(prompter) {
    setWindowTitle("Auto Program Options");
    auto* layout = new QVBoxLayout(this);

    auto* speedGroup = new QGroupBox("Programmer ISP Speed", this);
    auto* speedLayout = new QVBoxLayout(speedGroup);
    SpeedLabel = new QLabel(speedGroup);
    QFont bold = SpeedLabel->font();
    bold.setBold(true);
    SpeedLabel->setFont(bold);
    AdviceLabel = new QLabel(speedGroup);
    AdviceLabel->setStyleSheet("color: red");
    AdviceLabel->setWordWrap(true);
    speedLayout->addWidget(SpeedLabel);
    speedLayout->addWidget(AdviceLabel);
    layout->addWidget(speedGroup);

    ExplanationLabel = new QLabel(this);
    ExplanationLabel->setWordWrap(true);
    layout->addWidget(ExplanationLabel);

    Items = new QListWidget(this);
    for (const std::string& caption : AutoProgramCaptions()) {
        auto* item = new QListWidgetItem(QString::fromStdString(caption), Items);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(Items);

    OkButton = new QPushButton("OK", this);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(OkButton, 0, Qt::AlignRight);
}

TAutoProgramChecks TAutoProgramDialog::Checks() const {
    TAutoProgramChecks checks{};
    for (int i = 0; i < AutoProgramItemCount; ++i)
        checks[static_cast<std::size_t>(i)] = Items->item(i)->checkState() == Qt::Checked;
    return checks;
}

void TAutoProgramDialog::SetChecks(const TAutoProgramChecks& checks) {
    for (int i = 0; i < AutoProgramItemCount; ++i)
        Items->item(i)->setCheckState(checks[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

bool TAutoProgramDialog::ItemEnabled(int item) const { return Items->item(item)->flags().testFlag(Qt::ItemIsEnabled); }

void TAutoProgramDialog::SetItemEnabled(int item, bool enabled) {
    QListWidgetItem* entry = Items->item(item);
    entry->setFlags(enabled ? entry->flags() | Qt::ItemIsEnabled : entry->flags() & ~Qt::ItemIsEnabled);
    if (!enabled) entry->setCheckState(Qt::Unchecked);
}

QString TAutoProgramDialog::ItemCaption(int item) const { return Items->item(item)->text(); }

void TAutoProgramDialog::SetItemCaption(int item, const QString& caption) { Items->item(item)->setText(caption); }

void TAutoProgramDialog::LoadOptions(const TISPSettings& settings) { SetChecks(LoadAutoProgramOptions(settings)); }

void TAutoProgramDialog::SaveOptions(TISPSettings& settings) const { SaveAutoProgramOptions(settings, Checks()); }

bool TAutoProgramDialog::Execute(bool flashPageSizeIsZero, TISPSettings& settings,
                                 const TAutoProgramSpeedLines& speed) {
    SetChecks(LoadAutoProgramOptionsByVersion(settings));
    SetItemCaption(apProgramFlash, flashPageSizeIsZero ? "Program & Verify Flash Memory" : "Program Flash Memory");
    SpeedLabel->setText(QString::fromStdString(speed.Speed));
    AdviceLabel->setText(QString::fromStdString(speed.Advice));
    ExplanationLabel->setText(QString::fromStdString(speed.Explanation));
    for (int i = apFusesFirst; i < AutoProgramItemCount; ++i)
        if (!ItemEnabled(i)) Items->item(i)->setCheckState(Qt::Unchecked);
    CentreOnOwner(*this);
    if (prompter_.ExecDialog(*this) != QDialog::Accepted) return false;
    settings.SetValue("PROJECT", "Version", 2, 1);
    SaveOptions(settings);
    return true;
}

}  // namespace telvari
