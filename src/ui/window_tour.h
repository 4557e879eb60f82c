// WindowTour: pictures of every window of the running program, for the documentation.
//
// Opens each window in turn (through its model, on the engine thread, as the menus would),
// waits for it to be drawn, saves it as "<dir>/<window>.png" and closes it again: the main
// window, every settings window, the link endpoint windows, the about box, the operator
// message, the help window and the question "Delete last radio" asks. Then runs `done`.
// Started by main() when VEXODDE_SCREENSHOTS names a folder (scripts/screenshots.sh).
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace vexo::ui {

class EngineHost;
class QtDesktop;

// `mainWindow` is the main view; the other windows are found among its children and the
// application's top-level widgets by their objectName. `settleMs`: how long the station runs
// before the first picture (so the main window shows a pass in progress).
void StartWindowTour(EngineHost& host, QWidget& mainWindow, QtDesktop& desktop, const QString& dir,
                     int settleMs, std::function<void()> done);

}  // namespace vexo::ui
