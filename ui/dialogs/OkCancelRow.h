#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace telvari {

// The right-aligned button row of a dialog: the default button (okCaption)
// accepts, "Cancel" rejects, as do Enter and Escape. Buttons placed before
// the stretch go into the returned row by insertWidget(0, ...).
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel,
                         const QString& okCaption = QStringLiteral("OK"));

}  // namespace telvari
