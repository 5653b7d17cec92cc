#pragma once

#include <array>
#include <functional>

#include <QWidget>

class QAction;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace telvari {

// Runs a dialog and answers whether it was accepted. The window keeps the modal
// default; tests fill the dialog and answer without opening it.
using TDialogRunner = std::function<bool(QDialog& dialog)>;

// What every fuse editor shares: a borderless child of the window's fuse tab
// with the two buttons that run the window's "Program Fuses" and "Read Fuses".
class TFuseEditorForm : public QWidget {
    Q_OBJECT

public:
    explicit TFuseEditorForm(QWidget* parent = nullptr);

    // The command buttons show the actions' captions and enabled states; clicks
    // still leave through the signals below.
    void FollowCommands(const QAction* programFuses, const QAction* readFuses);
    void SetDialogRunner(TDialogRunner runner);
    // The editor's own buttons of the command row, Edit Hex and Defaults.
    std::array<QPushButton*, 2> EditorButtons() const { return editorButtons_; }

signals:
    void ProgramFusesRequested();
    void ReadFusesRequested();

protected:
    bool RunDialog(QDialog& dialog);
    // The row under the editor: the two command buttons, then the editor's own two.
    QHBoxLayout* CommandRow(QPushButton* editHex, QPushButton* defaults);
    // The editor's controls scroll within the page, both ways, so that the rows the
    // form lays below them (the command row above all) stay in view at any size.
    QScrollArea* ScrollingBody(QWidget* body);

private:
    QPushButton* programButton_;
    QPushButton* readButton_;
    std::array<QPushButton*, 2> editorButtons_{};
    TDialogRunner runner_;
};

}  // namespace telvari
