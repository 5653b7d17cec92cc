#pragma once

class QScrollArea;

namespace telvari {

// Leaves the mouse wheel over a scrolled page to the page: a drop-down list or
// tab bar within it takes the wheel only once the operator has chosen it (by a
// click or with Tab), so that a notch meant to scroll never changes a setting
// that happens to pass under the pointer. Holds for controls placed in the
// page later as well.
void LeaveWheelToPage(QScrollArea* page);

}  // namespace telvari
