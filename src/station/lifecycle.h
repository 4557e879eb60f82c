// Start-up and shut-down of the station, and the command line.
//
// StartUp runs once when the main window loads: radio window first (its log boxes gate
// logging), the settings dump, the command-line letters, geometry, the link window and the
// tracking link, the radio lists, the rotor settings, the timers and the operator's restored
// choices, the decimal separator last. ShutDown closes links, saves the operator's choices
// and geometry, clears accessory ports, releases a TrakBox, parks both radios, closes every
// port and ends the program. Neither stops on a failing step.
#pragma once

#include <string>
#include <vector>

namespace vexo::station {

class Station;

struct CommandLine {
  bool singlePass = false;          // the letter "s" anywhere in the option letters
  bool deleteAll = false;           // the letter "r" anywhere in the option letters
  std::string configPath;           // --config FILE
  bool demo = false;                // --demo: a simulated station
  bool help = false;                // --help
  bool version = false;             // --version
  std::vector<std::string> errors;  // unknown long options, missing values
};

// Parses the program's arguments (without argv[0]). Option letters are searched only in
// arguments that are not the program's own long options or their values, so a path such as
// "--config /home/user/x.ini" never deletes settings or starts single-pass mode.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string CommandLineUsage();

void StartUp(Station& station, const CommandLine& commandLine);
// Never returns to the event loop: the program ends (Station::endProgram).
void ShutDown(Station& station);

}  // namespace vexo::station
