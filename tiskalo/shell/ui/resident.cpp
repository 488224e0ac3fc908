// resident.cpp - tray states, tooltip and the resident timer step.
#include "tiskalo/shell/ui/resident.h"

#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/translate.h"

namespace tiskalo::shell::ui {

// Backs up from the byte at `limit` over UTF-8 continuation bytes (10xxxxxx), so the cut falls
// before a character's first byte. For "aČ" (bytes 61 C4 8C) and limit 2, byte 2 is a continuation
// byte, so the result is "a".
std::string CutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string ControlText(const CPrinting& p, int key, const char* english) {
  if (p.m_szLanguage.empty()) return english;
  return Translate(p, key, "---");
}

std::string NoTrayText(const CPrinting& p) {
  return Translate(p, 68, "No notification area: Tiskalo runs resident without its icon");
}

std::string TrayTip(const CPrinting& p, int state) {
  // State 6 shows only the focus text. Otherwise the tip starts with the title and a space, and a
  // destination prompt stops there. A non-empty tray text replaces the output notes. Failing both,
  // the first match wins in the order mail, file, Word, PDF, printer, with the printer name cut to
  // 36 bytes. A title X with Word output gives "X (output to Word)".
  if (state == 6) return CutUtf8(Translate(p, 16, "restoring focus..."), kTipLimit);
  std::string tip = std::string(p.m_pszTitle) + " ";
  if (p.m_bSelectDestination) return CutUtf8(tip, kTipLimit);
  if (!p.m_szTrayText.empty()) return CutUtf8(tip + " - " + p.m_szTrayText, kTipLimit);
  if (p.m_nMailMode != 0)
    tip += state == 3 ? Translate(p, 17, "- SENDING EMAIL") : Translate(p, 18, "(output to email)");
  else if (p.m_bToFile)
    tip += Translate(p, 19, "(output to file)");
  else if (p.m_bRtf)
    tip += Translate(p, 20, "(output to Word)");
  else if (p.m_bPdf)
    tip += Translate(p, 21, "(output to PDF)");
  else if (!p.m_szPrinter.empty())
    tip += " - " + CutUtf8(p.m_szPrinter, 36);
  return CutUtf8(tip, kTipLimit);
}

ResidentTray::ResidentTray(CPrinting& p, TrayView* view) : p_(p), view_(view) {
  // Tooltip and icon are only stored here because the view may be null; ResidentWindow::Start
  // shows them.
  UpdateTip(4);
  icon_ = p_.m_bEnabled ? kIconIdle : kIconDisabled;
}

void ResidentTray::UpdateTip(int state) { tip_ = TrayTip(p_, state); }

void ResidentTray::ShowIcon(int icon) {
  // The icon is kept even without a view, so a view attached later shows the latest state.
  icon_ = icon;
  if (view_) view_->Show(icon_, tip_);
}

void ResidentTray::SetState(int state) {
  // 0 enables, 1 disables, 2 toggles and 5 redraws from the enabled bit. 3 (work) and 6 (focus)
  // mark the tray busy, and 4 ends only a busy spell. Example: a pass showing work sets 3, giving
  // busy and the working icon. AfterPass then sends 4, which clears busy, rebuilds the tip and,
  // through 5 and 0, shows the idle icon. After a pass that set nothing, 4 does nothing.
  switch (state) {
    case 0:
      p_.m_bEnabled = 1;
      ShowIcon(kIconIdle);
      break;
    case 1:
      p_.m_bEnabled = 0;
      ShowIcon(kIconDisabled);
      break;
    case 2:
      SetState(p_.m_bEnabled ? 1 : 0);
      break;
    case 3:
      UpdateTip(3);
      busy_ = true;
      ShowIcon(kIconWorking);
      break;
    case 4:
      if (!busy_) break;
      busy_ = false;
      UpdateTip(4);
      SetState(5);
      break;
    case 5:
      SetState(p_.m_bEnabled ? 0 : 1);
      break;
    case 6:
      UpdateTip(6);
      busy_ = true;
      ShowIcon(kIconFocus);
      break;
    default:
      break;
  }
}

void ResidentTray::Remove() {
  if (view_) view_->Remove();
}

void ResidentTray::AfterPass() { SetState(4); }

std::string ResidentTray::ToggleItemText() const {
  return p_.m_bEnabled ? Translate(p_, 41, "Disable") : Translate(p_, 42, "Enable");
}

bool ResidentTray::DoubleClick() {
  // An enabled instance answers true. A disabled one is enabled and answers false, so a second
  // double-click opens the configuration.
  if (p_.m_bEnabled) return true;
  SetState(0);
  return false;
}

ResidentLoop::ResidentLoop(CPrinting& p, JobHooks& hooks, JobRenderer& renderer,
                           std::string settingsPath)
    : p_(p), hooks_(hooks), renderer_(renderer), settingsPath_(std::move(settingsPath)) {
  // A tray icon already in the job context is kept. Otherwise tray mode gets a tray without a
  // view, which the window attaches later.
  if (p_.m_bTray && !p_.m_nid) p_.m_nid = std::make_unique<ResidentTray>(p_, nullptr);
  running_ = true;
}

ResidentTray* ResidentLoop::tray() const {
  // Also null when m_nid holds another kind of tray icon.
  return p_.m_bTray ? dynamic_cast<ResidentTray*>(p_.m_nid.get()) : nullptr;
}

std::optional<std::chrono::milliseconds> ResidentLoop::Tick() {
  if (!running_) return std::nullopt;
  // Each tick runs one pass and then lets the tray restore its idle icon. A result of 0 stops the
  // loop for good, and later ticks return nullopt at once.
  int result = ProcessJobs(p_, hooks_, renderer_);
  if (auto* t = tray()) t->AfterPass();
  if (result == 0) {
    running_ = false;
    return std::nullopt;
  }
  return kNextTick;
}

void ResidentLoop::End() {
  running_ = false;
  // The enabled bit is stored only in tray mode.
  if (p_.m_bTray) SaveEnabledState(p_, settingsPath_);
}

void RunResidentHeadless(ResidentLoop& loop,
                         const std::function<void(std::chrono::milliseconds)>& sleep,
                         int maxPasses) {
  // The caller supplies the sleep function, so tests need not wait. With maxPasses 2 the sleeps
  // are 400, 1400 and 1400 ms around two passes, then End. End runs however the loop stops.
  sleep(kFirstTick);
  for (int passes = 0; maxPasses < 0 || passes < maxPasses; ++passes) {
    auto next = loop.Tick();
    if (!next) break;
    sleep(*next);
  }
  loop.End();
}

}  // namespace tiskalo::shell::ui
