// The main window as a view of the station's state: the one place where the satellite, the
// angles, the frequencies and the modes become texts of frmMain's fields, the master and
// tracking-sense choices its check boxes and options, the slider and signal bar their values,
// and where the operator's typing and clicking there becomes typed values again.
//
// State to window: every change is shown at once (frequencies in MHz in the station's number
// form, an absent value as an empty field). Window to state: a field the operator edits is
// read with the station's parsing rules (the live decimal separator, the lenient number
// reading stored files and typed values rely on); an empty or non-positive frequency is none.
// The operator's text stays as typed while the state takes its value.
#pragma once

#include "core/frm_main.h"
#include "core/link_settings.h"
#include "core/station_state.h"

namespace vexo::core {

class MainWindowBinding {
 public:
  MainWindowBinding(FrmMain& window, StationState& state, const DecimalSeparator& decimal);
  MainWindowBinding(const MainWindowBinding&) = delete;
  MainWindowBinding& operator=(const MainWindowBinding&) = delete;
  ~MainWindowBinding();

  // A frequency field's text for a frequency.
  static std::string FrequencyText(const Frequency& f);

 private:
  void show(StateField field);
  void take(StateField field);
  void takeValue(const Control& c);
  Control& control(StateField field);

  FrmMain& w_;
  StationState& s_;
  const DecimalSeparator& decimal_;
  int token_ = 0;
  int windowToken_ = 0;
  bool showing_ = false;  // the binding is writing a field: its change is not operator input
  bool taking_ = false;   // operator input is going into the state: it is not shown back
};

}  // namespace vexo::core
