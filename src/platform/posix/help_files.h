// Where the program's help files (readme.txt, leeme.txt) are found.
#pragma once

#include <string>
#include <vector>

namespace vexo::posix {

// The folders that hold the help files shipped with the program at `programPath`: the
// installed layout (<prefix>/share/vexodde beside <prefix>/bin, whatever the prefix, so an
// unpacked or relocated copy works too), then the copy a build folder keeps beside its
// programs (share/vexodde inside the folder).
std::vector<std::string> HelpDirectories(const std::string& programPath);

// The running program's own path (/proc/self/exe); empty when it cannot be read.
std::string ProgramPath();

// The help file to open for `name`: the one in the working directory when it is there,
// otherwise the first shipped copy in `directories` (by default the running program's
// HelpDirectories), otherwise `name` as is (the desktop then reports it missing).
std::string HelpFile(const std::string& name);
std::string HelpFile(const std::string& name, const std::vector<std::string>& directories);

}  // namespace vexo::posix
