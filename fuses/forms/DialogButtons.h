#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace telvari {

// The right-aligned button row of a fuse dialog: the given accepting button and a
// "Cancel" button that rejects the dialog.
QHBoxLayout* DialogButtonRow(QDialog* dialog, QPushButton* accept, const char* cancelName);

}  // namespace telvari
