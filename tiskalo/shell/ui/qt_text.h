// qt_text.h - texts of the job context as Qt strings.
#pragma once

#include <QString>
#include <string>

#include "tiskalo/engine/printing.h"
#include "tiskalo/shell/translate.h"
#include "tiskalo/shell/ui/resident.h"

namespace tiskalo::shell::ui {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// A message-table text (English default given).
inline QString Text(const CPrinting& p, int number, const char* english) {
  return Q(Translate(p, number, english));
}
// A control's caption: its English text, or with a language the key's
// translation ("---" when missing).
inline QString Caption(const CPrinting& p, int key, const char* english) {
  return Q(ControlText(p, key, english));
}

}  // namespace tiskalo::shell::ui
