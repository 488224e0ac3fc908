// print_setup_dialog.h - CPrintDialogMy: printer, paper and copies of a job.
//
// The printers of the spooler with the default one flagged (bold, and
// selected when the job names none), the printer's papers, and the copies:
// 1 to 40, where 0 or a text that is not a number gives 1.
#pragma once

#include <QDialog>
#include <string>

#include "tiskalo/engine/printing.h"
#include "tiskalo/shell/ui/qt_gui.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class QLabel;
class QGroupBox;
class QPushButton;

namespace tiskalo::shell::ui {

class CPrintDialogMy : public QDialog {
 public:
  CPrintDialogMy(CPrinting& p, UiServices& services, const std::string& printer,
                 QWidget* parent = nullptr);

  // After OK.
  std::string DeviceName() const;
  short PaperCode() const;
  int Copies() const { return m_nCopies; }

  QComboBox* printers() const { return printers_; }
  QComboBox* papers() const { return papers_; }
  QLineEdit* copies() const { return copies_; }

  void accept() override;

 private:
  void FillPapers();
  CPrinting& p_;
  UiServices& services_;
  QComboBox* printers_;
  QLabel* where_;
  QComboBox* papers_;
  QLineEdit* copies_;
  QSpinBox* spin_;
  int m_nCopies = 1;
};

}  // namespace tiskalo::shell::ui
