// frmDdelink: the tracking link settings window model ("DDE Settings").
//
// Loaded hidden at start-up and never unloaded; the rest of the station reads its fields
// live: the tracking format, source/topic/item/interval at link set-up, and the decimal
// separator at every number parse.
#pragma once

#include "core/window_model.h"

namespace vexo::tracking {

class FrmDdelink : public core::Window {
 public:
  FrmDdelink();
  core::Control& DDEFormat;
  core::Control& SourceApplication;
  core::Control& Topic;
  core::Control& Item;
  core::Control& Interval;
  core::Control& Decimal;
  core::Control& CheckLog;
  core::Control& Command3;  // "Satellite Data"
  core::Control& Command1;  // "Save"
  core::Control& Command2;  // "Close"
};

}  // namespace vexo::tracking
