#pragma once

class QApplication;

/// Lets the mouse wheel scroll the view under the pointer instead of changing
/// a spin box or combo box it passes over: such a box takes the wheel only
/// once it has the keyboard focus (a click or Tab), and the wheel no longer
/// gives it that focus. Installed once for the whole application; a second
/// call does nothing.
void installWheelGuard(QApplication& app);
