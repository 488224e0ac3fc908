// main.cpp - tiskal, the print bridge program.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "tiskalo/engine/job/engine_renderer.h"
#include "tiskalo/engine/pdf/pdf_job.h"
#include "tiskalo/engine/render/cups_service.h"
#include "tiskalo/engine/rtf/rtf_job.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/shell/mail/mailer.h"
#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/startup.h"
#include "tiskalo/shell/translate.h"

namespace {

std::string ProgramPath(const char* argv0) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0 ? argv0 : "tiskal";
}

}  // namespace

int main(int argc, char** argv) {
  tiskalo::platform::FreeTypeFontProvider fonts;
  tiskalo::CupsPrinterService cups;
  tiskalo::EngineJobRenderer engine(cups, fonts);
  tiskalo::RtfJobRenderer rtf(engine);        // "/RTF" through the RTF writer
  tiskalo::PdfJobRenderer pdf(rtf);           // "/PDF" through the PDF writer, the rest through the engine
  const std::string programPath = ProgramPath(argc > 0 ? argv[0] : nullptr);
  tiskalo::mail::MailJobRenderer renderer(
      pdf, tiskalo::mail::LoadMailSettings(tiskalo::shell::SettingsPath(), programPath));
  tiskalo::shell::LockFileSignals signals;
  tiskalo::shell::SetMessageBoxPresenter(tiskalo::shell::ExternalMessageBox());

  tiskalo::shell::StartupEnvironment env;
  env.programPath = programPath;
  env.signals = &signals;
  env.renderer = &renderer;
  env.fonts = &fonts;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tiskalo::shell::RunTiskal(args, env);
}
