// resident.h - the resident instance: tray states, tooltip and timer steps.
//
// Free of any toolkit: the Qt tray (qt_tray.h) shows what ResidentTray
// decides through a TrayView, and the headless loop (RunResidentHeadless)
// drives the same ResidentLoop with plain sleeps. ResidentTray is the job
// context's tray icon (m_nid), so CPrinting::SetTrayState reaches it from
// the job pass.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tiskalo/engine/job/job_pass.h"
#include "tiskalo/engine/printing.h"

namespace tiskalo::shell::ui {

// Icons of the tray states.
inline constexpr int kIconIdle = 129;
inline constexpr int kIconDisabled = 135;
inline constexpr int kIconWorking = 136;
inline constexpr int kIconFocus = 139;

inline constexpr std::chrono::milliseconds kFirstTick{400};
inline constexpr std::chrono::milliseconds kNextTick{1400};
inline constexpr std::size_t kTipLimit = 127;

// Where the tray shows itself: icon and tooltip go together.
class TrayView {
 public:
  virtual ~TrayView() = default;
  virtual void Show(int icon, const std::string& tip) = 0;
  virtual void Remove() = 0;
};

// The tooltip of a tray state (texts 16-21), cut to 127 bytes.
std::string TrayTip(const CPrinting& p, int state);

// The text of a control: the English text without a language, else the
// translation of `key` with "---" when the language file lacks it.
std::string ControlText(const CPrinting& p, int key, const char* english);

// Said once when "/TRAY" finds no notification area (or no display).
std::string NoTrayText(const CPrinting& p);

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string CutUtf8(std::string_view text, std::size_t limit);

class ResidentTray : public TrayIcon {
 public:
  // `view` may be null: a tray instance without a notification area.
  ResidentTray(CPrinting& p, TrayView* view);

  void SetState(int state) override;
  void Remove() override;

  // Rebuilds the tooltip for a state (shown with the next icon change).
  void UpdateTip(int state);
  // After each pass: the idle icon back when the pass showed work.
  void AfterPass();
  // Right click: the toggle item's text at this moment.
  std::string ToggleItemText() const;
  // Double click: true when the configuration dialog is to open; on a
  // disabled instance it enables processing instead.
  bool DoubleClick();

  void SetView(TrayView* view) { view_ = view; }
  int icon() const { return icon_; }
  bool busy() const { return busy_; }
  const std::string& tip() const { return tip_; }

 private:
  void ShowIcon(int icon);
  CPrinting& p_;
  TrayView* view_;
  int icon_ = kIconIdle;
  bool busy_ = false;
  std::string tip_;
};

// One timer step of a resident instance.
class ResidentLoop {
 public:
  ResidentLoop(CPrinting& p, JobHooks& hooks, JobRenderer& renderer, std::string settingsPath);

  // Runs a job pass; the delay until the next tick, or nullopt when the
  // instance is to end (an unload request, or a failure outside tray mode).
  std::optional<std::chrono::milliseconds> Tick();
  // The end of the instance (window destroyed, session ending): the
  // enabled bit is stored in tray mode.
  void End();
  // The tray of the job context, null outside tray mode.
  ResidentTray* tray() const;
  CPrinting& printing() { return p_; }
  const std::string& settingsPath() const { return settingsPath_; }
  bool running() const { return running_; }

 private:
  CPrinting& p_;
  JobHooks& hooks_;
  JobRenderer& renderer_;
  std::string settingsPath_;
  bool running_ = false;
};

// The resident loop without a toolkit: first pass after 400 ms, then every
// 1400 ms; `maxPasses` < 0 runs until the loop ends.
void RunResidentHeadless(ResidentLoop& loop,
                         const std::function<void(std::chrono::milliseconds)>& sleep,
                         int maxPasses = -1);

}  // namespace tiskalo::shell::ui
