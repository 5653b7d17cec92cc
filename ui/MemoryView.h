#pragma once

#include <QWidget>

#include "core/HexList.h"

namespace telvari {

// Stands on the memory tabs for the hex view: bound to one image, repainted by
// the commands.
class TMemoryView : public QWidget {
public:
    explicit TMemoryView(QWidget* parent = nullptr) : QWidget(parent) {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }
    void SetData(THexList* image) {
        data_ = image;
        update();
    }
    THexList* Data() const { return data_; }

private:
    THexList* data_ = nullptr;
};

}  // namespace telvari
