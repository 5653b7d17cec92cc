#pragma once

class QWidget;

namespace telvari {

// Sizes a dialog or tool window to its layout, then centres it on the window it
// belongs to. Centring first would place a window of its unlaid-out size.
void CentreOnOwner(QWidget& window);

}  // namespace telvari
