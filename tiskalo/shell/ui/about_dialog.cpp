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
  for (const auto& line : UsageLines()) {
    auto tab = line.find('\t');
    QStringList columns;
    if (tab == std::string::npos)
      columns << Q(line) << QString();
    else
      columns << Q(line.substr(0, tab)) << Q(line.substr(tab + 1));
    usage_->addTopLevelItem(new QTreeWidgetItem(columns));
  }
  usage_->resizeColumnToContents(0);
  usage_->header()->setStretchLastSection(true);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(usage_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  resize(560, 520);
}

}  // namespace tiskalo::shell::ui
