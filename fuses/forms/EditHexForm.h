#pragma once

#include <array>
#include <cstdint>

#include <QDialog>

#include "fuses/UpdiFuseModel.h"

class QLabel;

namespace telvari {

class THexByteEdit;

// The UPDI editor's hex dialog: FUSE00 to FUSE06 (without FUSE03) as hexadecimal
// entries, filled from its own copies of the texts; "Close" takes the entries.
class TeditHexForm : public QDialog {
    Q_OBJECT

public:
    TeditHexForm(const TUpdiFuseModel& model, QWidget* parent = nullptr);

    const TUpdiHexEntries& Entries() const { return entries_; }
    // The entry of FUSE0 to FUSE6; none for FUSE03.
    THexByteEdit* Entry(std::size_t index) const { return edits_.at(index); }
    // The "Close" button's work, then the OK result.
    void CloseClick();

private:
    const TUpdiFuseModel& model_;
    TUpdiHexEntries entries_;
    std::array<THexByteEdit*, 7> edits_{};
};

}  // namespace telvari
