// qt_tray.cpp - the resident window on Qt.
#include "tiskalo/shell/ui/qt_tray.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <utility>

#include "tiskalo/shell/ui/about_dialog.h"
#include "tiskalo/shell/ui/config_dialog.h"
#include "tiskalo/shell/ui/qt_text.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so the icon resources are registered from
// this global-scope function.
static void InitTrayIcons() { Q_INIT_RESOURCE(icons); }

namespace tiskalo::shell::ui {

QIcon TrayIconImage(int icon) {
  // A function-local static, so the resources are registered once, on the first icon request.
  static bool loaded = (InitTrayIcons(), true);
  (void)loaded;
  static constexpr std::pair<int, const char*> kFiles[] = {
      {kIconDisabled, ":/tiskalo/disabled.png"}, {kIconWorking, ":/tiskalo/working.png"},
      {kIconFocus, ":/tiskalo/focus.png"},       {kIconIdle, ":/tiskalo/idle.png"},
      {kIconMail, ":/tiskalo/mail.png"},         {kIconPreview, ":/tiskalo/preview.png"}};
  // Looks the icon number up in the table; a number not listed, such as 0, falls back to the
  // application icon.
  for (auto [id, file] : kFiles)
    if (id == icon) return QIcon(file);
  return QIcon(":/tiskalo/app.png");
}

ResidentWindow::ResidentWindow(CPrinting& p, ResidentLoop& loop, UiServices& services)
    : p_(p), loop_(loop), services_(services) {
  // The timer is single-shot and Tick restarts it after each pass, so it never fires while a pass
  // runs.
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

ResidentWindow::~ResidentWindow() {
  // The tray belongs to the job context and outlives this window. Its view is cleared here so it
  // cannot call Show on a destroyed window.
  if (auto* tray = loop_.tray()) tray->SetView(nullptr);
}

bool ResidentWindow::Start() {
  // Outside tray mode nothing is shown and only the timer starts. True is returned, so no
  // missing-tray message appears.
  bool docked = true;
  if (p_.m_bTray) {
    menu_ = std::make_unique<QMenu>();
    configure_ = menu_->addAction(Caption(p_, 46, "Configure"));
    toggle_ = menu_->addAction(Caption(p_, 41, "Disable"));
    about_ = menu_->addAction(Caption(p_, 47, "About"));
    menu_->addSeparator();
    exit_ = menu_->addAction(Caption(p_, 48, "Exit"));
    QObject::connect(configure_, &QAction::triggered, this, [this] { OpenConfiguration(); });
    QObject::connect(toggle_, &QAction::triggered, this, [this] { Toggle(); });
    QObject::connect(about_, &QAction::triggered, this, [this] { About(); });
    QObject::connect(exit_, &QAction::triggered, this, [this] { End(); });
    QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this] { PrepareMenu(); });

    // Without a notification area the menu is still built and the icon still created and shown;
    // only the return value reports the lack.
    docked = QSystemTrayIcon::isSystemTrayAvailable();
    auto* tray = loop_.tray();
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason r) { Activated(r); });
    if (tray) {
      tray->SetView(this);
      // Rebuilds the tooltip for state 4 and shows the tray's current icon, idle or disabled, at
      // once.
      tray->UpdateTip(4);
      Show(tray->icon(), tray->tip());
    }
    icon_->show();
  }
  timer_.start(kFirstTick);
  return docked;
}

void ResidentWindow::Tick() {
  // A tick that arrives while a pass runs is dropped, so passes never nest.
  if (ended_ || inPass_) return;
  inPass_ = true;
  auto next = loop_.Tick();
  inPass_ = false;
  // End may have run during the pass, through Exit, an end signal or a dialog's own loop; in that
  // case the timer stays stopped.
  if (ended_) return;
  if (next)
    timer_.start(*next);
  else
    End();
}

void ResidentWindow::End() {
  // Only the first call does anything. The timer stops first, the loop stores the enabled bit
  // before the icon goes, and `ended`, which quits the event loop, runs last.
  if (ended_) return;
  ended_ = true;
  timer_.stop();
  // An unload does not wait for a person: dialogs still open are cancelled.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
  loop_.End();
  Remove();
  if (ended) ended();
}

void ResidentWindow::Show(int icon, const std::string& tip) {
  if (!icon_) return;
  icon_->setIcon(TrayIconImage(icon));
  icon_->setToolTip(Q(tip));
}

void ResidentWindow::Remove() {
  if (icon_) icon_->hide();
}

void ResidentWindow::Activated(QSystemTrayIcon::ActivationReason reason) {
  auto* tray = loop_.tray();
  if (!tray) return;
  // A double-click on a disabled instance only enables it; on an enabled one it opens the
  // configuration.
  if (reason == QSystemTrayIcon::DoubleClick) {
    if (tray->DoubleClick()) OpenConfiguration();
  } else if (reason == QSystemTrayIcon::Context) {
    PrepareMenu();
  }
}

void ResidentWindow::PrepareMenu() {
  // toggle_ is null outside tray mode.
  if (auto* tray = loop_.tray(); tray && toggle_) toggle_->setText(Q(tray->ToggleItemText()));
}

void ResidentWindow::Toggle() {
  // State 2 makes ResidentTray::SetState flip the enabled bit.
  if (p_.m_bTray) p_.SetTrayState(2);
}

void ResidentWindow::OpenConfiguration() {
  if (p_.m_bDialogOpen) return;  // the job's print dialog (or this one) is open
  ConfigDialog dialog(p_, services_, loop_.tray());
  dialog.exec();
}

void ResidentWindow::About() {
  AboutDialog dialog(p_);
  dialog.exec();
}

}  // namespace tiskalo::shell::ui
