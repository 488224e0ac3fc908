// qt_tray.h - the resident window: tray icon, menu and the job-pass timer.
//
// A single-shot timer runs a job pass 400 ms after the start and then
// 1400 ms after the end of each pass, so passes never overlap and the timer
// stands still while a pass runs. The tray icon shows what ResidentTray
// decides; its menu holds Configure, Disable/Enable, About and Exit. A
// double-click opens the configuration, or enables a disabled instance.
// Without a notification area the instance runs on without an icon.
#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

#include "tiskalo/shell/ui/qt_gui.h"
#include "tiskalo/shell/ui/resident.h"

class QMenu;
class QAction;

namespace tiskalo::shell::ui {

// The icons of the bridge's windows: the tray states, the dialogs' own.
inline constexpr int kIconMail = 155;
inline constexpr int kIconPreview = 154;
QIcon TrayIconImage(int icon);

class ResidentWindow : public QObject, public TrayView {
 public:
  ResidentWindow(CPrinting& p, ResidentLoop& loop, UiServices& services);
  ~ResidentWindow() override;

  // The icon and menu in tray mode (false: no notification area), the timer.
  bool Start();
  // Ends the instance: the enabled bit saved, the icon removed, `ended` run.
  void End();
  std::function<void()> ended;

  void Show(int icon, const std::string& tip) override;
  void Remove() override;

  // Tray clicks and menu commands.
  void Activated(QSystemTrayIcon::ActivationReason reason);
  void OpenConfiguration();
  void PrepareMenu();  // the toggle item's text at the moment of the click
  void Toggle();
  void About();

  QMenu* menu() const { return menu_.get(); }
  QAction* toggleAction() const { return toggle_; }
  QTimer& timer() { return timer_; }
  bool isEnded() const { return ended_; }

 private:
  void Tick();
  CPrinting& p_;
  ResidentLoop& loop_;
  UiServices& services_;
  QTimer timer_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  QAction* configure_ = nullptr;
  QAction* toggle_ = nullptr;
  QAction* about_ = nullptr;
  QAction* exit_ = nullptr;
  bool inPass_ = false;
  bool ended_ = false;
};

}  // namespace tiskalo::shell::ui
