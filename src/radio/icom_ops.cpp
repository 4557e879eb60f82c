// Adapters of the Icom CI-V driver operations for the per-model tables.
#include "core/station.h"
#include "drivers/icom_civ.h"
#include "radio/model_ops.h"

namespace vexo::radio::ops {

namespace {

// Each operation here unpacks one OpCall into the arguments a CI-V driver function takes, so the
// tables can use a single signature. Functions that return nothing go through command or mode and
// yield 0; frequency sets, frequency reads and VFO A/B selection pass the driver's own result on
// as a double. Band limits come back inside the OpCall.
drivers::DriverContext ctx(OpCall& c) {
  return drivers::DriverContext::of(c.st);
}

using Command = void (*)(const drivers::DriverContext&, int, int, int);
using Mode = void (*)(const drivers::DriverContext&, std::string_view, int, int, int);

// The 0 only fills the table's number and says nothing about success. Address, Bidir and Handle
// are passed by position as ints, so a swapped order would still compile.
double command(OpCall& c, Command op) {
  op(ctx(c), c.ch.Address, c.ch.Bidir, c.ch.Handle);
  return 0;
}

double mode(OpCall& c, Mode op) {
  op(ctx(c), c.mode, c.ch.Address, c.ch.Bidir, c.ch.Handle);
  return 0;
}

}  // namespace

double IC821RadioSetFreq(OpCall& c) {
  return drivers::IC821RadioSetFreq(ctx(c), c.hz, c.ch.Address, c.ch.Bidir, c.ch.Handle);
}
double IC821RadioSetMode(OpCall& c) {
  return mode(c, drivers::IC821RadioSetMode);
}
double ICR7000RadioSetMode(OpCall& c) {
  return mode(c, drivers::ICR7000RadioSetMode);
}
double ICR8500RadioSetMode(OpCall& c) {
  return mode(c, drivers::ICR8500RadioSetMode);
}
double IC821RadioMS(OpCall& c) {
  return command(c, drivers::IC821RadioMS);
}
double IC821RadioMain(OpCall& c) {
  return command(c, drivers::IC821RadioMain);
}
double IC821RadioSub(OpCall& c) {
  return command(c, drivers::IC821RadioSub);
}
double IC821RadioVFO(OpCall& c) {
  return command(c, drivers::IC821RadioVFO);
}
// Called directly because it gives back the driver's result, which the void signature of Command
// cannot carry.
double IC706RadioSetVFOA(OpCall& c) {
  return drivers::IC706RadioSetVFOA(ctx(c), c.ch.Address, c.ch.Bidir, c.ch.Handle);
}
double IC706RadioSetVFOB(OpCall& c) {
  return drivers::IC706RadioSetVFOB(ctx(c), c.ch.Address, c.ch.Bidir, c.ch.Handle);
}
double IC821RadioMem(OpCall& c) {
  return command(c, drivers::IC821RadioMem);
}
double IC821RadioCancelSplit(OpCall& c) {
  return command(c, drivers::IC821RadioCancelSplit);
}
double IC821RadioSetSplit(OpCall& c) {
  return command(c, drivers::IC821RadioSetSplit);
}
double ICR8500RadioOn(OpCall& c) {
  return command(c, drivers::ICR8500RadioOn);
}

double IC821RadioReadFreq(OpCall& c) {
  return drivers::IC821RadioReadFreq(ctx(c), c.ch.Address, c.ch.Handle);
}

// The return value is a constant 0; the band edges are in c.lower and c.upper afterwards.
double IC821RadioReadBandLimits(OpCall& c) {
  auto edges = drivers::IC821RadioReadBandLimits(ctx(c), c.ch.Address, c.ch.Handle);
  c.lower = static_cast<double>(edges[0]);
  c.upper = static_cast<double>(edges[1]);
  return 0;
}

}  // namespace vexo::radio::ops
