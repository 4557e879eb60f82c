// Where the program's help files (readme.txt, leeme.txt) are found.
#pragma once

#include <string>

namespace vexo::posix {

// The help file to open for `name`: the one in the working directory when it is there,
// otherwise the copy shipped with the program (in installedDirectory; by default the
// program's own docs folder), otherwise `name` as is (the desktop then reports it missing).
std::string HelpFile(const std::string& name);
std::string HelpFile(const std::string& name, const std::string& installedDirectory);

}  // namespace vexo::posix
