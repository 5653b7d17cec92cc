#include "ui/window/QtPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace telvari {

namespace {

QMessageBox::Icon BoxIcon(TMessageIcon icon) {
    switch (icon) {
        case TMessageIcon::Information: return QMessageBox::Information;
        case TMessageIcon::Warning: return QMessageBox::Warning;
        case TMessageIcon::Error: break;
    }
    return QMessageBox::Critical;
}

QString BoxCaption(const QString& caption) { return caption.isEmpty() ? QString("TELVARI") : caption; }

int Ask(QWidget* parent, TMessageIcon icon, const QString& text, const QString& caption,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(BoxIcon(icon), BoxCaption(caption), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return box.exec();
}

}  // namespace

QWidget* TQtPrompter::BoxParent() const {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if ((type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) && window->isVisible() &&
            window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return window;
    }
    return parent_;
}

void TQtPrompter::ShowMessage(TMessageIcon icon, const QString& text, const QString& caption) {
    Ask(BoxParent(), icon, text, caption, QMessageBox::Ok);
}

bool TQtPrompter::AskYesNo(TMessageIcon icon, const QString& text, const QString& caption, TDefaultButton button) {
    return Ask(BoxParent(), icon, text, caption, QMessageBox::Yes | QMessageBox::No,
               button == TDefaultButton::No ? QMessageBox::No : QMessageBox::Yes) == QMessageBox::Yes;
}

bool TQtPrompter::AskOkCancel(TMessageIcon icon, const QString& text, const QString& caption) {
    return Ask(BoxParent(), icon, text, caption, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

TAnswer TQtPrompter::AskYesNoCancel(TMessageIcon icon, const QString& text, const QString& caption) {
    // The box takes its Cancel button for Esc and for its close button.
    switch (Ask(BoxParent(), icon, text, caption, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes: return TAnswer::Yes;
        case QMessageBox::No: return TAnswer::No;
        default: return TAnswer::Cancel;
    }
}

void TQtPrompter::ShowNotice(TMessageIcon icon, const QString& text, const QString& caption) {
    auto* box = new QMessageBox(BoxIcon(icon), BoxCaption(caption), text, QMessageBox::Ok, BoxParent());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QStringList TQtPrompter::NameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1] + ")";
    return filters;
}

QString TQtPrompter::SaveSuffix(const QString& filter, int filterIndex, const QString& defaultSuffix) {
    const QStringList parts = filter.split('|');
    const int patternAt = 2 * filterIndex - 1;
    if (filterIndex < 1 || patternAt >= parts.size()) return defaultSuffix;
    const QString suffix = QFileInfo(parts[patternAt].section(';', 0, 0).trimmed()).suffix();
    if (suffix.isEmpty() || suffix.contains('*') || suffix.contains('?')) return defaultSuffix;
    return suffix;
}

namespace {

// The name a file dialog closed with, and its filter's position in the list;
// an empty name when it was cancelled.
QString ChosenFile(const QFileDialog& dialog, int& filterIndex) {
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // With the details hidden the dialog hands back a shortened filter text, which
    // is in no list of ours; the filter's position is the format the caller stores.
    // Without its list (a Qt that renamed it) no format is known, and a save says so.
    const auto* types = dialog.findChild<const QComboBox*>("fileTypeCombo");
    filterIndex = types ? types->currentIndex() + 1 : 0;
    return dialog.selectedFiles().first();
}

}  // namespace

QFileDialog* TQtPrompter::NewFileDialog(bool save, const QString& title, const QString& filter, int filterIndex,
                                        const QString& fileName, const QString& defaultSuffix) const {
    auto* dialog = new QFileDialog(BoxParent(), title);
    // Qt's own dialog on every desktop: the chosen filter is read from its list.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The filter names carry their own pattern text, as the operator knows them.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = NameFilters(filter);
    dialog->setNameFilters(filters);
    if (filterIndex >= 1 && filterIndex <= filters.size()) dialog->selectNameFilter(filters[filterIndex - 1]);
    if (!fileName.isEmpty()) dialog->selectFile(fileName);
    const auto* types = dialog->findChild<const QComboBox*>("fileTypeCombo");
    if (save) {
        // The dialog completes a bare name itself, before it asks whether to replace
        // the file, so the question is about the file that is written.
        dialog->setDefaultSuffix(SaveSuffix(filter, types ? types->currentIndex() + 1 : 0, defaultSuffix));
        if (types)
            QObject::connect(types, &QComboBox::currentIndexChanged, dialog, [dialog, filter, defaultSuffix](int index) {
                dialog->setDefaultSuffix(SaveSuffix(filter, index + 1, defaultSuffix));
            });
    }
    return dialog;
}

QString TQtPrompter::FileName(bool save, const QString& title, const QString& filter, int& filterIndex,
                              const QString& fileName, const QString& defaultSuffix) {
    const std::unique_ptr<QFileDialog> dialog(NewFileDialog(save, title, filter, filterIndex, fileName, defaultSuffix));
    dialog->exec();
    return ChosenFile(*dialog, filterIndex);
}

void TQtPrompter::OpenSaveFileName(const QString& title, const QString& filter, int filterIndex,
                                   const QString& fileName, const QString& defaultSuffix,
                                   std::function<void(const QString& chosen, int filterIndex)> done) {
    QFileDialog* dialog = NewFileDialog(true, title, filter, filterIndex, fileName, defaultSuffix);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, filterIndex, done = std::move(done)] {
        int chosenIndex = filterIndex;
        const QString chosen = ChosenFile(*dialog, chosenIndex);
        done(chosen, chosenIndex);
    });
    dialog->open();
}

QString TQtPrompter::OpenFileName(const QString& title, const QString& filter, int& filterIndex,
                                  const QString& fileName) {
    return FileName(false, title, filter, filterIndex, fileName);
}

QString TQtPrompter::SaveFileName(const QString& title, const QString& filter, int& filterIndex,
                                  const QString& fileName, const QString& defaultSuffix) {
    return FileName(true, title, filter, filterIndex, fileName, defaultSuffix);
}

bool TQtPrompter::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString text = QInputDialog::getText(BoxParent(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = text;
    return ok;
}

TSwapAnswer TQtPrompter::AskDeviceSwap(const QString& message, bool dontAsk) {
    QMessageBox box(QMessageBox::Question, "Different Device Detected!", message, QMessageBox::Yes | QMessageBox::No,
                    BoxParent());
    auto* check = new QCheckBox("Dont Ask Again");
    check->setToolTip("Signature Check can be re-enabled in View Menu");
    check->setChecked(dontAsk);
    box.setCheckBox(check);
    const bool yes = box.exec() == QMessageBox::Yes;
    return {yes, check->isChecked()};
}

QWidget* TQtPrompter::KeepAbove(QDialog& dialog) const {
    QWidget* owner = dialog.parentWidget();
    QWidget* top = BoxParent();
    if (top != parent_ && top != owner) dialog.setParent(top, dialog.windowFlags());
    return owner;
}

int TQtPrompter::ExecDialog(QDialog& dialog) {
    QWidget* owner = KeepAbove(dialog);
    const int result = dialog.exec();
    if (dialog.parentWidget() != owner) dialog.setParent(owner, dialog.windowFlags());
    return result;
}

void TQtPrompter::OpenDialog(QDialog* dialog) {
    KeepAbove(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace telvari
