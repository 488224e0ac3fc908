// main.cpp - tiskal, the print bridge program.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "tiskalo/engine/job/engine_renderer.h"
#include "tiskalo/engine/pdf/pdf_job.h"
#include "tiskalo/engine/rtf/rtf_job.h"
#include "tiskalo/platform/font_cache.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/shell/mail/mailer.h"
#include "tiskalo/shell/module_loader.h"
#include "tiskalo/shell/printer_module.h"
#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/startup.h"
#include "tiskalo/shell/translate.h"
#ifdef TISKALO_WITH_QT
#include "tiskalo/shell/ui/gui_module.h"
#endif

namespace {

std::string ProgramPath(const char* argv0) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0 ? argv0 : "tiskal";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string programPath = ProgramPath(argc > 0 ? argv[0] : nullptr);
  // The font list is read when a face is first asked about, from the cache
  // while fonts and their configuration stay as they were.
  tiskalo::platform::FreeTypeFontProvider fonts(tiskalo::platform::defaultFaceAliases(),
                                                tiskalo::platform::DefaultFontCacheFile());
  // CUPS and cairo are loaded when a job first asks for a printer.
  tiskalo::shell::PrinterModule printers(
      tiskalo::shell::BesideProgram(programPath, tiskalo::shell::kPrinterModuleName));
  tiskalo::EngineJobRenderer engine(printers, fonts, printers.Devices());
  tiskalo::RtfJobRenderer rtf(engine);        // "/RTF" through the RTF writer
  tiskalo::PdfJobRenderer pdf(rtf);           // "/PDF" through the PDF writer, the rest through the engine
  tiskalo::mail::MailJobRenderer renderer(
      pdf, tiskalo::mail::LoadMailSettings(tiskalo::shell::SettingsPath(), programPath));
  tiskalo::shell::LockFileSignals signals;
  tiskalo::shell::StartupEnvironment env;
#ifdef TISKALO_WITH_QT
  // Windows only when a display answers; message boxes fall back to a
  // dialog program, then to standard error.
  tiskalo::StandardPaperDriver papers;
  tiskalo::shell::ui::GuiModule gui(
      tiskalo::shell::BesideProgram(programPath, tiskalo::shell::ui::kGuiModuleName),
      {&printers, &papers, &fonts, env.settingsPath});
  env.gui = &gui;
  tiskalo::shell::SetMessageBoxPresenter(
      [&gui, external = tiskalo::shell::ExternalMessageBox()](const std::string& caption,
                                                              const std::string& text) {
        return gui.MessageBox(caption, text) || (external && external(caption, text));
      });
#else
  tiskalo::shell::SetMessageBoxPresenter(tiskalo::shell::ExternalMessageBox());
#endif
  env.programPath = programPath;
  env.signals = &signals;
  env.renderer = &renderer;
  env.fonts = &fonts;
  env.catchEndSignals = true;
  env.cancelOpenJobs = [&printers] { printers.CancelOpenJobs(); };
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tiskalo::shell::RunTiskal(args, env);
}
