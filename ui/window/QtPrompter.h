#pragma once

#include <QStringList>

#include "ui/window/Prompter.h"

class QWidget;

namespace telvari {

// The prompter of the running program: real message boxes and file dialogs.
class TQtPrompter : public TPrompter {
public:
    // Boxes are centred on the parent when it is set.
    void SetParent(QWidget* parent) { parent_ = parent; }

    void ShowMessage(TMessageIcon icon, const QString& text, const QString& caption) override;
    bool AskYesNo(TMessageIcon icon, const QString& text, const QString& caption) override;
    bool AskOkCancel(TMessageIcon icon, const QString& text, const QString& caption) override;
    QString OpenFileName(const QString& title, const QString& filter, int& filterIndex,
                         const QString& fileName) override;
    QString SaveFileName(const QString& title, const QString& filter, int& filterIndex, const QString& fileName,
                         const QString& defaultSuffix) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    TSwapAnswer AskDeviceSwap(const QString& message, bool dontAsk) override;
    int ExecDialog(QDialog& dialog) override;

    // "Name|pattern|Name|pattern" as Qt's name filters.
    static QStringList NameFilters(const QString& filter);
    // The extension a save adds to a bare name with the filter at filterIndex (from 1)
    // chosen: the one its first pattern names, else defaultSuffix.
    static QString SaveSuffix(const QString& filter, int filterIndex, const QString& defaultSuffix);

private:
    QString FileName(bool save, const QString& title, const QString& filter, int& filterIndex, const QString& fileName,
                     const QString& defaultSuffix = {});

    QWidget* parent_ = nullptr;
};

}  // namespace telvari
