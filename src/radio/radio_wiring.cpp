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

  // Work on the radios runs on their timeline: the engine never waits for their delays and
  // replies. A switch takes the choice made when it was asked for; a tick due while the last
  // one still runs starts when that one ends, and only once.
  st.state.radioSelected = [s](bool isDownlink) {
    const core::RadioSelection chosen = s->state.selectedRadio(isDownlink);
    s->timelines.run(core::Line::Radios, [s, isDownlink, chosen] {
      isDownlink ? SwitchDownlinkRadio(*s, chosen) : SwitchUplinkRadio(*s, chosen);
    });
  };
  w.RadioControlLoopTimer.onTick = [s] {
    s->timelines.run(
        core::Line::Radios, [s] { RunControlLoopTick(*s); }, "tick");
  };
  w.SliderTimer.onTick = [s] { CentreSlider(*s); };
  w.RadioTimer.onTick = [s] { RadioTimer_Timer(*s); };

  st.state.sliderMoved = [s] { RestartSliderTimer(*s); };
  w.Minus10KHzButton.onClick = [s] { Minus10KHzButton_Click(*s); };
  w.Plus10KHzButton.onClick = [s] { Plus10KHzButton_Click(*s); };
  w.TrackRev.onDblClick = [s] { TrackRev_DblClick(*s); };
  w.TrackDir.onDblClick = [s] { TrackDir_DblClick(*s); };
  w.UpdateRadioButton.onClick = [s] {
    s->timelines.run(core::Line::Radios, [s] { SendShownFrequenciesToRadios(*s); });
  };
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
