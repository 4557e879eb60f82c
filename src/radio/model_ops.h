// Driver operations as the per-model tables call them.
//
// Each adapter takes one OpCall (station, channel, frequency, mode) and calls one family
// driver operation with the arguments its list has (Address, Bidir, Handle, ...). A family
// joins the tables by adding its adapters here and its rows in radio_models.cpp.
#pragma once

#include "radio/radio_models.h"

namespace vexo::radio::ops {

// Icom CI-V (drivers/icom_civ.h).
double IC821RadioSetFreq(OpCall& c);
double IC821RadioSetMode(OpCall& c);
double ICR7000RadioSetMode(OpCall& c);
double ICR8500RadioSetMode(OpCall& c);
double IC821RadioMS(OpCall& c);
double IC821RadioMain(OpCall& c);
double IC821RadioSub(OpCall& c);
double IC821RadioVFO(OpCall& c);
double IC706RadioSetVFOA(OpCall& c);
double IC706RadioSetVFOB(OpCall& c);
double IC821RadioMem(OpCall& c);
double IC821RadioCancelSplit(OpCall& c);
double IC821RadioSetSplit(OpCall& c);
double ICR8500RadioOn(OpCall& c);
double IC821RadioReadFreq(OpCall& c);
double IC821RadioReadBandLimits(OpCall& c);

// TrakBox radio operations (rotor/trakbox.h).
double TBRadioSetRXFreq(OpCall& c);
double TBRadioSetTXFreq(OpCall& c);
double TBRadioSetRXMode(OpCall& c);
double TBRadioSetTXMode(OpCall& c);

}  // namespace vexo::radio::ops
