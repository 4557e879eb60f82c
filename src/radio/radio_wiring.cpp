#include "radio/radio_wiring.h"

#include "radio/control_loop.h"
#include "radio/frm_autosel.h"
#include "radio/frm_radio.h"
#include "radio/radio_context.h"
#include "radio/radio_selection.h"

namespace vexo::radio {

void Wire(RadioContext& st) {
  core::FrmMain& w = st.frmMain;
  RadioContext* s = &st;

  st.state.radioSelected = [s](bool isDownlink) {
    isDownlink ? SwitchDownlinkRadio(*s) : SwitchUplinkRadio(*s);
  };

  w.RadioControlLoopTimer.onTick = [s] { RunControlLoopTick(*s); };
  w.SliderTimer.onTick = [s] { CentreSlider(*s); };
  w.RadioTimer.onTick = [s] { RadioTimer_Timer(*s); };

  st.state.sliderMoved = [s] { RestartSliderTimer(*s); };
  w.Minus10KHzButton.onClick = [s] { Minus10KHzButton_Click(*s); };
  w.Plus10KHzButton.onClick = [s] { Plus10KHzButton_Click(*s); };
  w.TrackRev.onDblClick = [s] { TrackRev_DblClick(*s); };
  w.TrackDir.onDblClick = [s] { TrackDir_DblClick(*s); };
  w.UpdateRadioButton.onClick = [s] { SendShownFrequenciesToRadios(*s); };
  w.onKeyDown = [s](int keyCode, int shift) { HandleMainWindowKey(*s, keyCode, shift); };

  w.Slider.setToolTip(
      "Controls master Radio frequency. Use mouse, arrow keys or PgUp/PgDown. Ctrl-S to focus.");
  w.SliderDownlink.setToolTip(
      "Set Downlink Radio as Master. Shortcut: Ctrl-W. Ctrl-Space toggles no Master.");
  w.SliderUplink.setToolTip(
      "Set Uplink Radio as Master. Shortcut: Ctrl-U. Ctrl-Space toggles no Master.");
  w.TrackRev.setToolTip(
      "Set Reverse Frequency Tracking (double click for no tracking). Shortcut: Ctrl-R.");
  w.TrackDir.setToolTip(
      "Set Direct Frequency Tracking (double click for no tracking). Shortcut: Ctrl-D.");
  w.Minus10KHzButton.setToolTip("Decrease master Radio frequency in 10KHz.");
  w.Plus10KHzButton.setToolTip("Increase master Radio frequency in 10KHz.");
  w.UpdateRadioButton.setToolTip("Send data to radio NOW!");

  WireFrmRadio(st);
  WireFrmAutoSel(st);
}

}  // namespace vexo::radio
