// gui_module.h - the bridge's windows loaded when they are first wanted.
//
// The toolkit and its libraries are a module beside the program
// ("tiskalo_qt.so"), so that a one-shot job, which shows no window, never
// loads them. GuiModule stands for the module's Gui: without a display
// (neither $DISPLAY nor $WAYLAND_DISPLAY, and no QT_QPA_PLATFORM naming a
// platform without one) it answers as a headless run without loading
// anything; otherwise it loads the module on the first call and forwards.
// A module that cannot be loaded is said once on standard error and the run
// goes on headless (module_loader.h).
#pragma once

#include <memory>
#include <string>

#include "tiskalo/shell/ui/gui.h"

namespace tiskalo::shell::ui {

// The module's entry: a new Gui on the services (owned by the caller).
using CreateGuiFunction = Gui* (*)(const UiServices* services);
inline constexpr const char* kCreateGuiSymbol = "TiskaloCreateGui";
inline constexpr const char* kGuiModuleName = "tiskalo_qt.so";

class GuiModule : public Gui {
 public:
  GuiModule(std::string modulePath, UiServices services);
  ~GuiModule() override;

  bool Available() override;
  void ShowAbout(CPrinting& p) override;
  void RunResident(CPrinting& p, ResidentLoop& loop) override;
  DialogResult DestinationDialog(CPrinting& p, int start) override;
  DialogResult PrintDialog(CPrinting& p, std::string& printer) override;
  std::uint64_t ActiveWindow() override;
  void ForceForegroundWindow(std::uint64_t window) override;
  bool MessageBox(const std::string& caption, const std::string& text) override;

 private:
  // The module's Gui, loaded on first use; none without a display or when
  // the module cannot be loaded.
  Gui* Loaded();

  std::string path_;
  UiServices services_;
  bool tried_ = false;
  std::unique_ptr<Gui> gui_;
};

}  // namespace tiskalo::shell::ui
