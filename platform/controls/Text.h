#pragma once

// Byte strings of the layer (UTF-8) to and from Qt's strings. Internal to
// the controls module.

#include <QString>
#include <string>

inline QString ToQString(const std::string& Value) {
  return QString::fromUtf8(Value.data(), static_cast<qsizetype>(Value.size()));
}

inline std::string FromQString(const QString& Value) {
  QByteArray bytes = Value.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
