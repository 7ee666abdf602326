// Pieces of the texts the windows show in messages and the status bar.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace vkp {

// "1 frame", "3 frames": a count with its noun.
template <typename Count>
QString Counted(Count n, const char *one, const char *many) {
  return QStringLiteral("%1 %2")
      .arg(static_cast<qlonglong>(n))
      .arg(QLatin1String(n == 1 ? one : many));
}

// An error's sentence, as the core wrote it.
inline QString What(const std::exception &e) {
  return QString::fromLocal8Bit(e.what());
}
// An error's or a warning's sentence the core handed over as text.
inline QString What(const std::string &said) {
  return QString::fromLocal8Bit(said.c_str());
}

} // namespace vkp
