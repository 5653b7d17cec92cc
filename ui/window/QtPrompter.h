#pragma once

#include <QStringList>

#include "ui/window/Prompter.h"

class QFileDialog;
class QWidget;

namespace telvari {

// The prompter of the running program: real message boxes and file dialogs.
class TQtPrompter : public TPrompter {
public:
    // Boxes are centred on the parent when it is set.
    void SetParent(QWidget* parent) { parent_ = parent; }
    // The window boxes and dialogs open over: the parent, or while a window that
    // stays on top of it is shown (plug-and-program's), that window, which would
    // otherwise hide them.
    QWidget* BoxParent() const;

    void ShowMessage(TMessageIcon icon, const QString& text, const QString& caption) override;
    bool AskYesNo(TMessageIcon icon, const QString& text, const QString& caption, TDefaultButton button) override;
    bool AskOkCancel(TMessageIcon icon, const QString& text, const QString& caption) override;
    TAnswer AskYesNoCancel(TMessageIcon icon, const QString& text, const QString& caption) override;
    QString OpenFileName(const QString& title, const QString& filter, int& filterIndex,
                         const QString& fileName) override;
    QString SaveFileName(const QString& title, const QString& filter, int& filterIndex, const QString& fileName,
                         const QString& defaultSuffix) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    TSwapAnswer AskDeviceSwap(const QString& message, bool dontAsk) override;
    int ExecDialog(QDialog& dialog) override;
    void ShowNotice(TMessageIcon icon, const QString& text, const QString& caption) override;
    void OpenDialog(QDialog* dialog) override;
    void OpenSaveFileName(const QString& title, const QString& filter, int filterIndex, const QString& fileName,
                          const QString& defaultSuffix,
                          std::function<void(const QString& chosen, int filterIndex)> done) override;

    // "Name|pattern|Name|pattern" as Qt's name filters.
    static QStringList NameFilters(const QString& filter);
    // The extension a save adds to a bare name with the filter at filterIndex (from 1)
    // chosen: the one its first pattern names, else defaultSuffix.
    static QString SaveSuffix(const QString& filter, int filterIndex, const QString& defaultSuffix);

private:
    QString FileName(bool save, const QString& title, const QString& filter, int& filterIndex, const QString& fileName,
                     const QString& defaultSuffix = {});
    // Qt's own file dialog with the filters, the chosen one and the name set; the
    // caller owns it.
    QFileDialog* NewFileDialog(bool save, const QString& title, const QString& filter, int filterIndex,
                               const QString& fileName, const QString& defaultSuffix) const;
    // A dialog given with a parent of its own opens over the window that stays on
    // top, if one is shown; the parent it had is returned.
    QWidget* KeepAbove(QDialog& dialog) const;

    QWidget* parent_ = nullptr;
};

}  // namespace telvari
