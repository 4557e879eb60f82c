// Key codes: Qt key events translated to the codes the main window's key handler expects.
//
// FrmMain::keyDown takes the classic virtual-key numbers (Space 32, Left 37, "A" 65, F1 112,
// ...) and a shift state (1 Shift, 2 Ctrl, 4 Alt, summed). The main window view uses this
// for its key preview. Keys without a classic code give 0 and are not passed on.
#pragma once

#include <Qt>

namespace vexo::ui {

inline constexpr int kShiftMask = 1, kCtrlMask = 2, kAltMask = 4;

// Virtual-key number of a Qt key, 0 when there is none. `modifiers` tells keypad keys apart.
int VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);
// Shift state of the modifiers: Shift 1 + Ctrl 2 + Alt 4.
int ShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace vexo::ui
