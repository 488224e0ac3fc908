// about_dialog.cpp - the about and usage box.
#include "tiskalo/shell/ui/about_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tiskalo/shell/startup.h"
#include "tiskalo/shell/ui/qt_text.h"
#include "tiskalo/shell/ui/qt_tray.h"

namespace tiskalo::shell::ui {

// The window title is taken untranslated from the job. Each usage line is split at its first tab:
// the switch goes in the left column and its description in the right. A line without a tab spans
// both columns. The switch column is made as wide as the widest switch plus 24 pixels of spacing,
// and the description column takes the rest. With no selection and no focus, the list is
// read-only.
AboutDialog::AboutDialog(CPrinting& p, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(p.m_pszTitle));
  setWindowIcon(TrayIconImage(kIconIdle));
  auto* group = new QGroupBox("Usage: Tiskalo.exe [switches] filename", this);
  usage_ = new QTreeWidget(group);
  usage_->setColumnCount(2);
  usage_->setHeaderHidden(true);
  usage_->setRootIsDecorated(false);
  usage_->setSelectionMode(QAbstractItemView::NoSelection);
  usage_->setFocusPolicy(Qt::NoFocus);
  int switchWidth = 0;
  for (const auto& line : UsageLines()) {
    auto tab = line.find('\t');
    auto* item = new QTreeWidgetItem(
        QStringList{Q(line.substr(0, tab)), tab == std::string::npos ? QString() : Q(line.substr(tab + 1))});
    usage_->addTopLevelItem(item);
    if (tab == std::string::npos)
      item->setFirstColumnSpanned(true);  // titles and notes run across
    else
      switchWidth = std::max(switchWidth, usage_->fontMetrics().horizontalAdvance(item->text(0)));
  }
  usage_->setColumnWidth(0, switchWidth + 24);
  usage_->header()->setStretchLastSection(true);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(usage_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Rejection (Escape or closing the window) also ends the dialog, as OK does.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  resize(560, 520);
}

}  // namespace tiskalo::shell::ui
