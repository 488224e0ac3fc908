// destination_dialog.cpp - the destination dialog.
#include "tiskalo/shell/ui/destination_dialog.h"

#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "tiskalo/shell/ui/print_setup_dialog.h"
#include "tiskalo/shell/ui/qt_text.h"
#include "tiskalo/shell/ui/qt_tray.h"

namespace tiskalo::shell::ui {

namespace {
constexpr std::string_view kDefaultJobName = "Tiskalo";
}  // namespace

std::string DestinationTitle(const CPrinting& p) {
  // Only the first character of the job name is compared with the default name's.
  const char first = kDefaultJobName.front();
  if (!p.m_szJobName.empty() && p.m_szJobName.front() == first)
    return Translate(p, 23, "Select destination");
  return FormatText(Translate(p, 22, "Select destination for %s"), {p.m_szJobName});
}

DestinationDialog::DestinationDialog(CPrinting& p, UiServices& services, int start,
                                     QWidget* parent)
    : QDialog(parent), p_(p), services_(services) {
  setWindowTitle(Q(DestinationTitle(p)));
  // The idle tray picture doubles as the window icon.
  setWindowIcon(TrayIconImage(kIconIdle));

  auto* bar = new QMenuBar(this);
  // The item's text is empty until UpdatePrinterItem fills it in just below.
  printerItem_ = bar->addAction(QString());
  connect(printerItem_, &QAction::triggered, this, [this] { SelectPrinter(); });
  UpdatePrinterItem();

  auto make = [this](const QString& text, const QIcon& icon) {
    // Auto-default buttons let Enter press whichever button has the focus.
    auto* b = new QPushButton(icon, text, this);
    b->setMinimumSize(220, 56);
    b->setIconSize(QSize(32, 32));
    b->setAutoDefault(true);
    return b;
  };
  // Icon 0 is passed directly rather than as a named constant.
  printer_ = make(Caption(p, 1111, "Printer"), TrayIconImage(0));
  preview_ = make(Caption(p, 1078, "Preview"), TrayIconImage(kIconPreview));
  email_ = make(Caption(p, 1112, "Email"), TrayIconImage(kIconMail));
  connect(printer_, &QPushButton::clicked, this, [this] { ChoosePrinter(); });
  connect(preview_, &QPushButton::clicked, this, [this] { ChoosePreview(); });
  connect(email_, &QPushButton::clicked, this, [this] { ChooseEmail(); });

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(bar);
  layout->setContentsMargins(40, 24, 40, 24);
  layout->setSpacing(12);
  layout->addWidget(printer_);
  layout->addWidget(preview_);
  layout->addWidget(email_);

  // The starting button is both the default button and the focused one, so Enter alone picks it.
  QPushButton* focus = start == 1 ? preview_ : start == 2 ? email_ : printer_;
  focus->setDefault(true);
  focus->setFocus();
}

void DestinationDialog::UpdatePrinterItem() {
  std::string name = p_.m_szPrinter;
  // An empty m_szPrinter stands for the system default, so the default's name is shown; without a
  // printer service the name stays empty.
  if (name.empty() && services_.printers) name = services_.printers->DefaultPrinter().value_or("");
  printerItem_->setText(Q(FormatText(Translate(p_, 24, "Selected printer: %s"), {name})));
}

void DestinationDialog::ChoosePrinter() {
  // The printer choice clears all three job switches, so an earlier PDF, RTF or mail choice for
  // this job is undone.
  p_.m_bJobPdf = 0;
  p_.m_bJobRtf = 0;
  p_.m_nJobMailMode = 0;
  accept();
}

void DestinationDialog::ChoosePreview() {
  // An RTF job stays RTF; any other job is rendered as PDF for the preview.
  if (!p_.m_bJobRtf) p_.m_bJobPdf = 1;
  p_.m_nJobMailMode = 0;
  accept();
}

void DestinationDialog::ChooseEmail() {
  if (!p_.m_bJobRtf) p_.m_bJobPdf = 1;
  // A mail mode the job already has is kept; mode 2 is set only when there is none.
  if (p_.m_nJobMailMode == 0) p_.m_nJobMailMode = 2;
  accept();
}

void DestinationDialog::SelectPrinter() {
  CPrintDialogMy dialog(p_, services_, p_.m_szPrinter, this);
  // On Cancel the printer stays as it was; only the device name is taken, not the dialog's paper
  // or copies.
  if (dialog.exec() != QDialog::Accepted) return;
  p_.m_szPrinter = dialog.DeviceName();
  UpdatePrinterItem();
}

}  // namespace tiskalo::shell::ui
