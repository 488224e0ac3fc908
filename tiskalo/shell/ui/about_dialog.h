// about_dialog.h - the about and usage box: the title and the switch list.
#pragma once

#include <QDialog>

#include "tiskalo/engine/printing.h"

class QTreeWidget;

namespace tiskalo::shell::ui {

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(CPrinting& p, QWidget* parent = nullptr);
  // One row per usage line: the switch and its description (never translated).
  QTreeWidget* usage() const { return usage_; }

 private:
  QTreeWidget* usage_;
};

}  // namespace tiskalo::shell::ui
