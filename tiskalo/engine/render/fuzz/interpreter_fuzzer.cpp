// interpreter_fuzzer.cpp - arbitrary print-file bytes through the interpreter.
//
// The first byte picks switches (nine pins, joined lines, lines per page,
// copies, split jobs); the rest is the print file, drawn on the recording
// device with the test font provider.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tiskalo/engine/printing.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/render/interpreter.h"
#include "tiskalo/engine/tests/fake_fonts.h"
#include "tiskalo/platform/recording_device.h"

namespace {

class Quiet : public tiskalo::UserInterface {
 public:
  void Show(const std::string&) override {}
};

// The input file of the runs, removed when the fuzzer exits.
struct InputFile {
  std::string path = "/tmp/zolt-interp-fuzz-" + std::to_string(getpid()) + ".dok";
  ~InputFile() { unlink(path.c_str()); }
};

const std::string& InputPath() {
  static InputFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  {
    FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  tiskalo::test::FakeFontProvider fonts;
  Quiet ui;
  tiskalo::CPrinting p(&fonts, &ui);
  p.m_bNinePin = flags & 1;
  p.m_bLines = (flags >> 1) & 1;
  p.m_nLinesPerPage = (flags & 4) ? 66 : 0;
  p.m_nCopies = (flags & 8) ? 2 : 1;
  p.m_nChop = (flags & 16) ? 2 : 0;
  p.m_nNationalSet = (flags & 32) ? 99 : 0;
  p.FinishSwitchParse();
  tiskalo::platform::RecordingDevice printer({}, &fonts);
  if (!p.m_fileIn.OpenRead(InputPath(), false)) return 0;
  tiskalo::PageRenderer renderer(p, printer);
  renderer.PageSetup();
  p.CheckFont(renderer.Target(), 0);
  tiskalo::PrescanDeviceCommands(p);
  p.m_nCopiesLeft = p.m_nCopies;
  renderer.RunPageLoop();
  return 0;
}
