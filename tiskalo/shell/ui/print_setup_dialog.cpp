// print_setup_dialog.cpp - the print-setup dialog.
#include "tiskalo/shell/ui/print_setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "tiskalo/shell/ui/config_model.h"
#include "tiskalo/shell/ui/qt_paper.h"
#include "tiskalo/shell/ui/qt_text.h"

namespace tiskalo::shell::ui {

CPrintDialogMy::CPrintDialogMy(CPrinting& p, UiServices& services, const std::string& printer,
                               QWidget* parent)
    : QDialog(parent), p_(p), services_(services) {
  setWindowTitle(Caption(p, 66, "Select Printer"));

  auto* printerGroup = new QGroupBox(Caption(p, 1111, "Printer"), this);
  printers_ = new QComboBox(printerGroup);
  where_ = new QLabel(printerGroup);
  where_->setObjectName("data");  // the printer's address, not a caption
  // The printer passed in wins; when it is empty the first printer flagged as default becomes the
  // choice.
  std::string chosen = printer;
  if (services_.printers) {
    auto list = services_.printers->Printers();
    auto fallback = services_.printers->DefaultPrinter();
    for (const auto& info : list) {
      // Each item carries the printer's port as its data, shown by where_ in FillPapers.
      printers_->addItem(Q(info.name), Q(info.port));
      // A printer counts as default if the spooler flags it or its name equals DefaultPrinter(),
      // which covers a spooler that flags none.
      bool isDefault = info.isDefault || (fallback && *fallback == info.name);
      int i = printers_->count() - 1;
      // The default flag is kept as item data under UserRole + 1.
      printers_->setItemData(i, isDefault, Qt::UserRole + 1);
      if (isDefault) {
        QFont bold = printers_->font();
        bold.setBold(true);
        printers_->setItemData(i, bold, Qt::FontRole);
        printers_->setItemData(i, Caption(p, 65, "Default printer"), Qt::ToolTipRole);
        if (chosen.empty()) chosen = info.name;
      }
    }
  }
  // MatchFixedString compares without regard to case; with no match the combo keeps its first
  // item, or none when the list is empty.
  int at = printers_->findText(Q(chosen), Qt::MatchFixedString);
  if (at >= 0) printers_->setCurrentIndex(at);
  auto* printerForm = new QFormLayout(printerGroup);
  printerForm->addRow(Caption(p, 53, "Name:"), printers_);
  printerForm->addRow(Caption(p, 56, "Where:"), where_);

  auto* paperGroup = new QGroupBox(Caption(p, 59, "Paper"), this);
  papers_ = new QComboBox(paperGroup);
  copies_ = new QLineEdit("1", paperGroup);
  spin_ = new QSpinBox(paperGroup);
  // The spin box sets the copies within 1 to 40 from its arrows only; its own edit field is
  // hidden, so typed copies live in copies_ alone.
  spin_->setRange(1, 40);
  spin_->setValue(1);
  spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  spin_->setFixedWidth(22);
  spin_->findChild<QLineEdit*>()->hide();
  connect(spin_, &QSpinBox::valueChanged, this,
          [this](int v) { copies_->setText(QString::number(v)); });
  auto* copiesRow = new QHBoxLayout;
  copiesRow->addWidget(copies_);
  copiesRow->addWidget(spin_);
  auto* paperForm = new QFormLayout(paperGroup);
  paperForm->addRow(Caption(p, 60, "Size:"), papers_);
  paperForm->addRow(Caption(p, 63, "Copies:"), copiesRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The Cancel text is replaced only when a language is set; otherwise the toolkit's own caption
  // stays.
  if (!p.m_szLanguage.empty())
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(p, 44, "---"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(printerGroup);
  layout->addWidget(paperGroup);
  layout->addWidget(buttons);

  // Connected after the initial selection, so the first fill is the explicit call below.
  connect(printers_, &QComboBox::currentIndexChanged, this, [this] { FillPapers(); });
  FillPapers();
}

void CPrintDialogMy::FillPapers() {
  where_->setText(printers_->currentData().toString());
  // Without a paper driver the paper list stays empty, and PaperCode then gives the job's own
  // paper.
  if (!services_.papers) return;
  ComboPaperList list(papers_);
  // The job's paper code is passed along with the selected printer's name; the callback ignores
  // what it is given.
  CPageSize::FillPaperCombo([](int) {}, list, *services_.papers, DeviceName(), p_.m_page.m_nPaper);
}

// The current printer's name as shown; empty when the list has no printers.
std::string CPrintDialogMy::DeviceName() const { return S(printers_->currentText()); }

short CPrintDialogMy::PaperCode() const {
  // An item's data is its paper code; with no paper selected, the job's paper is kept.
  return papers_->currentIndex() < 0 ? p_.m_page.m_nPaper
                                     : static_cast<short>(papers_->currentData().toInt());
}

void CPrintDialogMy::accept() {
  // The copies text is read only on OK, so after Cancel Copies() still gives 1.
  m_nCopies = CopiesFrom(S(copies_->text()));
  QDialog::accept();
}

}  // namespace tiskalo::shell::ui
