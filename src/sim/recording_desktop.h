// RecordingDesktop: a desktop for tests and headless runs that records what was asked of it.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/posix/help_files.h"

namespace vexo::sim {

class RecordingDesktop : public platform::Desktop {
 public:
  int widthTwips = 1920 * 15;  // 1920 x 1080 pixels at 96 dpi
  int heightTwips = 1080 * 15;
  int beeps = 0;
  std::vector<std::string> opened;
  int openResult = 0;  // what openDocument answers (ENOENT: a file that is not there)

  int screenWidthTwips() const override { return widthTwips; }
  int screenHeightTwips() const override { return heightTwips; }
  void beep() override { ++beeps; }
  int openDocument(const std::string& path) override {
    opened.push_back(path);
    return openResult;
  }
  int openHelpFile(const std::string& name) override { return openDocument(posix::HelpFile(name)); }
};

}  // namespace vexo::sim
