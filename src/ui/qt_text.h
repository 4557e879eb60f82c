// Text between the engine and Qt.
//
// The station's texts are byte strings, one character per byte as the tracking programs and
// radios send them (bytes 128..255 included). Views read and write them as Latin-1 so every
// byte shows as one character and an operator's edit gives back the same bytes; a character
// Latin-1 cannot hold becomes '?'.
#pragma once

#include <QString>
#include <string>

namespace vexo::ui {

inline QString ToQt(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) {
  QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace vexo::ui
