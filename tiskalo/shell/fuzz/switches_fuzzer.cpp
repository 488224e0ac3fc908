// switches_fuzzer.cpp - the switch parser on any text, as command line and in-band.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tiskalo/shell/switches.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  tiskalo::CPrinting p;
  tiskalo::shell::FakeInstanceSignals signals;
  tiskalo::shell::ParseOptions options;
  options.settingsPath = "/nonexistent/settings.ini";
  options.signals = &signals;
  options.layoutOnly = (data[0] & 2) != 0;
  tiskalo::shell::ParseCommandLine(p, text, data[0] & 1, options);
  // The fixed-size fields of the job context never grow past their buffers.
  if (p.m_szFont.size() > 31 || p.m_szInput.size() > 259 || p.m_szPrinter.size() > 259 ||
      p.m_szEmail.size() > 259 || p.m_szLanguage.size() > 2)
    __builtin_trap();
  return 0;
}
