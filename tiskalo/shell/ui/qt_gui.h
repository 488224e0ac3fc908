// qt_gui.h - the bridge's windows on Qt 6 Widgets.
//
// QtGui starts the application object only when a window is first needed
// and only when a display answers, so one-shot runs without windows never
// touch the toolkit beyond linking it. The services give the dialogs the
// printers, papers, fonts and the settings file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tiskalo/shell/ui/gui.h"

class QApplication;
struct xcb_connection_t;

namespace tiskalo::shell::ui {

// True when Qt can open a window: an application object exists already, the
// platform is chosen by QT_QPA_PLATFORM as one without a display, or the X
// display named by $DISPLAY accepts a connection.
bool DisplayAnswers();

class QtGui : public Gui {
 public:
  explicit QtGui(UiServices services);
  ~QtGui() override;

  bool Available() override;
  void ShowAbout(CPrinting& p) override;
  void RunResident(CPrinting& p, ResidentLoop& loop) override;
  DialogResult DestinationDialog(CPrinting& p, int start) override;
  DialogResult PrintDialog(CPrinting& p, std::string& printer) override;
  std::uint64_t ActiveWindow() override;
  void ForceForegroundWindow(std::uint64_t window) override;
  bool MessageBox(const std::string& caption, const std::string& text) override;

  UiServices& services() { return services_; }

 private:
  UiServices services_;
  std::optional<bool> available_;
  std::unique_ptr<QApplication> app_;
  xcb_connection_t* x_ = nullptr;  // for the active window, opened when needed
  bool XReady();
  int argc_ = 1;
  char name_[8] = "tiskal";
  char* argv_[2] = {name_, nullptr};
};

}  // namespace tiskalo::shell::ui
