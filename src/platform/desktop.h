// Desktop: what the engine asks of the desktop around it.
//
// Screen size for the window-geometry checks, the system beep of the message window, and
// opening a help file with the desktop's document viewer (never through a shell). The GUI
// program supplies a Qt-backed one; tests and the headless demo use sim::RecordingDesktop.
#pragma once

#include <string>

namespace vexo::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Screen width and height in twips (1440 per inch).
  virtual int screenWidthTwips() const = 0;
  virtual int screenHeightTwips() const = 0;
  virtual void beep() = 0;
  // Opens a document file with the desktop's viewer; 0 or an error number.
  virtual int openDocument(const std::string& path) = 0;
  // Opens the help file `name` (readme.txt, leeme.txt): the one in the working directory when
  // it is there, otherwise the copy shipped with the program; 0 or an error number.
  virtual int openHelpFile(const std::string& name) = 0;
};

}  // namespace vexo::platform
