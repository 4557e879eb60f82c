// The radio control loop and manual tuning.
//
// Every tick of RadioControlLoopTimer keeps the two selected radios on the tracking
// program's Doppler-corrected frequencies plus their offsets, and lets the operator move
// through a linear transponder's passband on the master radio (dial, slider, ±10 kHz) while
// the other radio follows in reverse sense, direct sense or not at all. The other radio is
// retuned one tick after the master moved; when the operator changes the master before that
// tick, the follower is sent its new frequency at the start of the next tick all the same,
// so radios and fields agree and the new master's dial is heard. All arithmetic is in Hz, double
// precision; the steady-state test compares the displayed MHz text converted to Hz with the
// read-back exactly (no tolerance): whole-hertz values convert exactly, and a radio with a coarser
// tuning step settles after one correction because its read-back becomes the display.
//
// In the steady case the other radio is read back only when its interface can answer
// (Bidir != 0): asking a one-way interface would stall every tick for six read attempts of
// five reply time-outs each, and a radio that answers although configured one-way would
// have its stale frequency taken as a hand retune.
//
// Also here: the manual-tuning controls of frmMain (slider and SliderTimer, ±10 kHz buttons,
// master boxes, tracking buttons with double click, "Update radio") and the window-wide
// keyboard shortcuts. They only change module values and boxes; the loop sends the commands.
#pragma once

namespace vexo::radio {

struct RadioContext;

// Classic virtual-key codes of the shortcuts.
inline constexpr int kKeySpace = 32;
inline constexpr int kShiftCtrl = 2;  // bit of the shift-state argument for Control

void RunControlLoopTick(RadioContext& st);
void CentreSlider(RadioContext& st);
void RadioTimer_Timer(RadioContext& st);
void RestartSliderTimer(RadioContext& st);
void Minus10KHzButton_Click(RadioContext& st);
void Plus10KHzButton_Click(RadioContext& st);
void TrackRev_DblClick(RadioContext& st);
void TrackDir_DblClick(RadioContext& st);
void SendShownFrequenciesToRadios(RadioContext& st);
void HandleMainWindowKey(RadioContext& st, int keyCode, int shift);

}  // namespace vexo::radio
