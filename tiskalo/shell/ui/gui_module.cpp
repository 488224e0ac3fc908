// gui_module.cpp - loading the windows module on demand.
#include "tiskalo/shell/ui/gui_module.h"

#include <cstdlib>
#include <cstring>

#include "tiskalo/shell/module_loader.h"
#include "tiskalo/shell/translate.h"

namespace tiskalo::shell::ui {

namespace {

// A window could be shown at all: the toolkit's own check (a display that
// answers) comes after loading.
bool DisplayNamed() {
  // Besides a real display, the offscreen and minimal platforms count, so windows can run without
  // one.
  if (HaveDisplay()) return true;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0);
}

}  // namespace

GuiModule::GuiModule(std::string modulePath, UiServices services)
    : path_(std::move(modulePath)), services_(std::move(services)) {}

GuiModule::~GuiModule() = default;

Gui* GuiModule::Loaded() {
  if (tried_) return gui_.get();
  // Set before any check, so a missing display or a failed load is not retried: later calls get
  // the same null.
  tried_ = true;
  if (!DisplayNamed()) return nullptr;
  if (void* entry = LoadModuleEntry(path_, kCreateGuiSymbol, "windows are"))
    gui_.reset(reinterpret_cast<CreateGuiFunction>(entry)(&services_));
  return gui_.get();
}

bool GuiModule::Available() {
  Gui* gui = Loaded();
  // A loaded module can still answer false when the display does not respond.
  return gui && gui->Available();
}

void GuiModule::ShowAbout(CPrinting& p) {
  if (Gui* gui = Loaded()) gui->ShowAbout(p);
}

void GuiModule::RunResident(CPrinting& p, ResidentLoop& loop) {
  if (Gui* gui = Loaded()) gui->RunResident(p, loop);
}

DialogResult GuiModule::DestinationDialog(CPrinting& p, int start) {
  Gui* gui = Loaded();
  // Without a module the dialogs report Unavailable, ActiveWindow 0, MessageBox false, and the
  // void calls do nothing.
  return gui ? gui->DestinationDialog(p, start) : DialogResult::Unavailable;
}

DialogResult GuiModule::PrintDialog(CPrinting& p, std::string& printer) {
  Gui* gui = Loaded();
  return gui ? gui->PrintDialog(p, printer) : DialogResult::Unavailable;
}

std::uint64_t GuiModule::ActiveWindow() {
  Gui* gui = Loaded();
  return gui ? gui->ActiveWindow() : 0;
}

void GuiModule::ForceForegroundWindow(std::uint64_t window) {
  if (Gui* gui = Loaded()) gui->ForceForegroundWindow(window);
}

bool GuiModule::MessageBox(const std::string& caption, const std::string& text) {
  Gui* gui = Loaded();
  return gui && gui->MessageBox(caption, text);
}

}  // namespace tiskalo::shell::ui
