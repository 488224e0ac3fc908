// gui.h - what start-up and the job pass need of the bridge's windows.
//
// The interface is free of any toolkit, so that the engine and the
// command-line runs build and run without one; the Qt implementation
// (qt_gui.h) lives in a module the program loads when windows are first
// wanted (gui_module.h). Available() is false without a reachable display:
// callers then keep to the headless behaviour.
#pragma once

#include <cstdint>
#include <string>

#include "tiskalo/engine/job/job_pass.h"
#include "tiskalo/engine/page_size.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/engine/render/printer_service.h"
#include "tiskalo/platform/font_provider.h"

namespace tiskalo::shell::ui {

class ResidentLoop;

// What the dialogs draw on: printers, papers, fonts and the settings file.
struct UiServices {
  PrinterService* printers = nullptr;
  PaperDriver* papers = nullptr;
  platform::FontProvider* fonts = nullptr;
  std::string settingsPath;
};

class Gui {
 public:
  virtual ~Gui() = default;
  // A display is reachable and the toolkit is started (started on the first
  // call that needs it).
  virtual bool Available() = 0;
  // The about and usage box, modal.
  virtual void ShowAbout(CPrinting& p) = 0;
  // Runs the resident instance on the toolkit's event loop until it ends
  // (unload request, "Exit"); the tray icon when p.m_bTray.
  virtual void RunResident(CPrinting& p, ResidentLoop& loop) = 0;
  // The job pass's dialogs.
  virtual DialogResult DestinationDialog(CPrinting& p, int start) = 0;
  virtual DialogResult PrintDialog(CPrinting& p, std::string& printer) = 0;
  // The window in front (0: none known), and a request to the window
  // manager to bring a window forward.
  virtual std::uint64_t ActiveWindow() = 0;
  virtual void ForceForegroundWindow(std::uint64_t window) = 0;
  // A message box with an OK button; false when none could be shown.
  virtual bool MessageBox(const std::string& caption, const std::string& text) = 0;
};

}  // namespace tiskalo::shell::ui
