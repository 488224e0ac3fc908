// gui_module.cpp - loading the windows module on demand.
#include "tiskalo/shell/ui/gui_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tiskalo::shell::ui {

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// A window could be shown at all: the toolkit's own check (a display that
// answers) comes after loading.
bool DisplayNamed() {
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0);
}

}  // namespace

std::string GuiModuleBeside(const std::string& programPath) {
  return (std::filesystem::path(programPath).parent_path() / kGuiModuleName).string();
}

GuiModule::GuiModule(std::string modulePath, UiServices services)
    : path_(std::move(modulePath)), services_(std::move(services)) {}

// The module stays loaded to the end of the process: the toolkit keeps
// handlers and threads that outlive its objects.
GuiModule::~GuiModule() = default;

Gui* GuiModule::Loaded() {
  if (tried_) return gui_.get();
  tried_ = true;
  if (!DisplayNamed()) return nullptr;
  void* handle = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "tiskal: windows are not available: %s\n", ::dlerror());
    return nullptr;
  }
  auto create = reinterpret_cast<CreateGuiFunction>(::dlsym(handle, kCreateGuiSymbol));
  if (!create) {
    std::fprintf(stderr, "tiskal: windows are not available: %s has no %s\n", path_.c_str(),
                 kCreateGuiSymbol);
    return nullptr;
  }
  gui_.reset(create(&services_));
  return gui_.get();
}

bool GuiModule::Available() {
  Gui* gui = Loaded();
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
