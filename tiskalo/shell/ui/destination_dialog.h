// destination_dialog.h - where one job goes: printer, preview or e-mail.
//
// The choice sets the running job's m_bJobPdf, m_bJobRtf and m_nJobMailMode
// only; the settings stay as they are. Its menu names the selected printer
// and opens the print-setup dialog to choose another (m_szPrinter).
#pragma once

#include <QDialog>

#include "tiskalo/engine/printing.h"
#include "tiskalo/shell/ui/qt_gui.h"

class QPushButton;
class QAction;

namespace tiskalo::shell::ui {

// "Select destination", or "Select destination for <job>" when the job has a
// name of its own (one not beginning with the default name's first letter).
std::string DestinationTitle(const CPrinting& p);

class DestinationDialog : public QDialog {
 public:
  // `start`: 1 Preview, 2 Email, anything else Printer has the focus.
  DestinationDialog(CPrinting& p, UiServices& services, int start, QWidget* parent = nullptr);

  void ChoosePrinter();
  void ChoosePreview();
  void ChooseEmail();
  void SelectPrinter();  // the menu item

  QPushButton* printerButton() const { return printer_; }
  QPushButton* previewButton() const { return preview_; }
  QPushButton* emailButton() const { return email_; }
  QAction* printerItem() const { return printerItem_; }

 private:
  void UpdatePrinterItem();
  CPrinting& p_;
  UiServices& services_;
  QPushButton* printer_;
  QPushButton* preview_;
  QPushButton* email_;
  QAction* printerItem_;
};

}  // namespace tiskalo::shell::ui
