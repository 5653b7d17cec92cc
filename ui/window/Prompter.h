#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "programmers/protocol/ProgrammerHost.h"

namespace telvari {

// The answer of the "Different Device Detected!" dialog.
struct TSwapAnswer {
    bool Yes = false;
    // The state of its "Dont Ask Again" box when it closed.
    bool DontAsk = false;
};

// The answer of a question that offers Cancel besides Yes and No.
enum class TAnswer { Yes, No, Cancel };

// Every modal question the program asks goes through this interface, so that the
// tests answer from a script and no box ever opens in a test run.
class TPrompter {
public:
    virtual ~TPrompter() = default;

    // A box with one OK button. An empty caption uses the program's title.
    virtual void ShowMessage(TMessageIcon icon, const QString& text, const QString& caption = {}) = 0;
    // Yes and No; true for Yes.
    virtual bool AskYesNo(TMessageIcon icon, const QString& text, const QString& caption = {},
                          TDefaultButton button = TDefaultButton::Yes) = 0;
    // OK and Cancel; true for OK.
    virtual bool AskOkCancel(TMessageIcon icon, const QString& text, const QString& caption = {}) = 0;
    // Yes, No and Cancel. Esc and the box's own close button answer Cancel: a box
    // put away is no decision.
    virtual TAnswer AskYesNoCancel(TMessageIcon icon, const QString& text, const QString& caption = {}) = 0;

    // Filters in the "Name|pattern|Name|pattern" form; filterIndex counts from 1 both
    // ways, as the file commands store it. An empty result means cancelled.
    virtual QString OpenFileName(const QString& title, const QString& filter, int& filterIndex,
                                 const QString& fileName) = 0;
    // A name given without extension comes back with the extension of the chosen
    // filter, or defaultSuffix when that filter names none (like "*.*"). The name is
    // completed before the question whether to replace an existing file, so that the
    // question is about the file the caller writes.
    virtual QString SaveFileName(const QString& title, const QString& filter, int& filterIndex,
                                 const QString& fileName, const QString& defaultSuffix) = 0;
    // A one-line text query; false when cancelled, value unchanged then.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;

    // The "Different Device Detected!" dialog with its message; dontAsk is the
    // state its check box opens with.
    virtual TSwapAnswer AskDeviceSwap(const QString& message, bool dontAsk) = 0;

    // Any other modal dialog of the program; the result of QDialog::exec.
    virtual int ExecDialog(QDialog& dialog) = 0;

    // The prompts below may open while an operation runs. They return at once and
    // the operation goes on while they are open; a box that waited for its answer
    // would hold the operation until the operator closed it. A prompter that cannot
    // do so (the tests' scripted ones) answers before it returns.

    // A box with one OK button.
    virtual void ShowNotice(TMessageIcon icon, const QString& text, const QString& caption = {}) {
        ShowMessage(icon, text, caption);
    }
    // A dialog made for this one showing; the prompter frees it once it is closed.
    virtual void OpenDialog(QDialog* dialog) {
        ExecDialog(*dialog);
        delete dialog;
    }
    // The save dialog as SaveFileName; done gets the name chosen (empty when
    // cancelled) and the filter index the dialog closed with.
    virtual void OpenSaveFileName(const QString& title, const QString& filter, int filterIndex,
                                  const QString& fileName, const QString& defaultSuffix,
                                  std::function<void(const QString& chosen, int filterIndex)> done) {
        const QString chosen = SaveFileName(title, filter, filterIndex, fileName, defaultSuffix);
        done(chosen, filterIndex);
    }
};

}  // namespace telvari
