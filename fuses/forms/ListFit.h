#pragma once

class QListWidget;

namespace telvari {

// Makes a list of options exactly as large as its items, so that every option
// shows without scrolling and the list takes no room beyond them. Call it
// whenever the items change.
void FitListToItems(QListWidget* list);

}  // namespace telvari
