#include "fuses/forms/FamilyWidgets.h"
#include "fuses/forms/ListFit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace telvari {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

constexpr int ChoiceListCharacters = 24;

}  // namespace

TRadioGroup::TRadioGroup(const QString& title, const char* name, QWidget* parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this)) {
    setObjectName(name);
    new QVBoxLayout(this);
    connect(buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::Activated);
}

void TRadioGroup::Show(const TFamilyChoice& choice) {
    const QList<QAbstractButton*> shown = buttons_->buttons();
    bool same = shown.size() == static_cast<qsizetype>(choice.Items.size());
    for (qsizetype i = 0; same && i < shown.size(); ++i)
        same = shown[i]->text() == Text(choice.Items[static_cast<std::size_t>(i)]);
    if (!same) {
        for (QAbstractButton* button : shown) delete button;
        for (std::size_t i = 0; i < choice.Items.size(); ++i) {
            auto* button = new QRadioButton(Text(choice.Items[i]), this);
            buttons_->addButton(button, static_cast<int>(i));
            layout()->addWidget(button);
        }
    }
    // Unchecking the checked button of an exclusive group needs the group open.
    buttons_->setExclusive(false);
    for (QAbstractButton* button : buttons_->buttons()) button->setChecked(buttons_->id(button) == choice.Index);
    buttons_->setExclusive(true);
    setVisible(choice.Visible);
    setEnabled(choice.Enabled);
}

QComboBox* NewChoiceList(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    // Some lines (clock sources with their start-up times) are wider than the
    // page: the box takes the page's width and its list opens wide enough for them.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(ChoiceListCharacters);
    return box;
}

QListWidget* NewCheckList(const char* name, bool displayOnly, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    if (displayOnly) {
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
        list->setSelectionMode(QAbstractItemView::NoSelection);
    }
    list->setProperty("displayOnly", displayOnly);
    return list;
}

QLabel* NewFamilyLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

void ShowChoice(QComboBox* box, const TFamilyChoice& choice, QLabel* label) {
    const QSignalBlocker blocker(box);
    QStringList items;
    for (const std::string& item : choice.Items) items << Text(item);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    if (shown != items) {
        box->clear();
        box->addItems(items);
    }
    box->setCurrentIndex(choice.Index);
    box->setVisible(choice.Visible);
    box->setEnabled(choice.Enabled);
    if (label != nullptr) label->setVisible(choice.Visible);
}

void ShowCheckList(QListWidget* list, const TFamilyCheckList& state, QLabel* label) {
    const QSignalBlocker blocker(list);
    bool same = list->count() == static_cast<int>(state.Items.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == Text(state.Items[static_cast<std::size_t>(i)].Text);
    if (!same) {
        list->clear();
        const bool displayOnly = list->property("displayOnly").toBool();
        for (const TFamilyCheckItem& item : state.Items) {
            auto* row = new QListWidgetItem(Text(item.Text), list);
            row->setFlags(displayOnly ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        }
        FitListToItems(list);
    }
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(state.Items[static_cast<std::size_t>(i)].Checked ? Qt::Checked : Qt::Unchecked);
    list->setVisible(state.Visible);
    if (label != nullptr) label->setVisible(state.Visible);
}

void ShowCheck(QCheckBox* box, const TFamilyCheck& state) {
    const QSignalBlocker blocker(box);
    box->setChecked(state.Checked);
    box->setVisible(state.Visible);
    box->setEnabled(state.Enabled);
}

}  // namespace telvari
