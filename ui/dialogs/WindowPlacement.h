#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace telvari {

// Sizes a dialog or tool window to its layout, then centres it on the window it
// belongs to, within that window's screen. Centring first would place a window
// of its unlaid-out size.
void CentreOnOwner(QWidget& window);

// Centres a window on the free area of the primary screen, within it.
void CentreOnScreen(QWidget& window);

// The place and size of a window that wants `wanted` on a screen whose free area
// is `available`: no larger than that area (nor smaller than `minimum`), and
// moved as little as needed to lie in it; a window larger than the area keeps its
// top-left corner in it, where the title bar and the menus are.
QRect FittedGeometry(const QRect& wanted, const QRect& available, const QSize& minimum);

// Moves the window's top-left corner to `topLeft` and fits it to the free area of
// the screen, which a scaled desktop or a small screen can make smaller than the
// window.
void PlaceOnScreen(QWidget& window, QPoint topLeft, const QScreen* screen);

}  // namespace telvari
