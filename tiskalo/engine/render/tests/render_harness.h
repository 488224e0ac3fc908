// render_harness.h - runs print-file bytes through the interpreter for tests.
//
// The printer is a recording device of letter paper at 1000 dots per inch
// without margins, so device pixels are the interpreter's thousandths of an
// inch: text width 8000, 10 cpi cells of 100, lines of 166.67.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tiskalo/engine/printing.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/render/interpreter.h"
#include "tiskalo/engine/tests/fake_fonts.h"
#include "tiskalo/platform/recording_device.h"

namespace tiskalo::test {

class Messages : public UserInterface {
 public:
  void Show(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

inline platform::PrinterProfile LetterAt1000() {
  platform::PrinterProfile p;
  p.name = "Letter";
  p.dpiX = p.dpiY = 1000;
  p.paperWidth = 2159;
  p.paperHeight = 2794;
  p.marginLeft = p.marginTop = p.marginRight = p.marginBottom = 0;
  return p;
}

// A temporary folder removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/zolt-render-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name, const std::string& bytes) const {
    std::string full = (path / name).string();
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
  }
};

struct Render {
  FakeFontProvider fonts;
  Messages ui;
  CPrinting p{&fonts, &ui};
  platform::RecordingDevice printer;
  TempDir dir;
  std::string input;
  std::unique_ptr<PageRenderer> renderer;
  RenderResult result = RenderResult::Done;

  explicit Render(platform::PrinterProfile profile = LetterAt1000()) : printer(profile, &fonts) {
    p.FinishSwitchParse();
  }

  // Writes the bytes as 123.dok, sets up the page and runs the loop.
  Render& Run(const std::string& bytes, RenderOptions options = {}) {
    input = dir.file("123.dok", bytes);
    EXPECT_TRUE(p.m_fileIn.OpenRead(input, true));
    options.inputName = input;
    renderer = std::make_unique<PageRenderer>(p, printer, std::move(options));
    renderer->PageSetup();
    p.CheckFont(renderer->Target(), 0);
    p.m_nPageStart = 0;
    if (bytes.substr(0, 21).find('\x1b') != std::string::npos) PrescanDeviceCommands(p);
    p.m_nCopiesLeft = p.m_nCopies;
    p.m_bNoPages = 1;
    result = renderer->RunPageLoop();
    return *this;
  }

  const std::vector<platform::RecordedPage>& pages() const { return printer.pages(); }
  std::vector<const platform::RecordedOp*> texts(std::size_t page = 0) const {
    return pages().at(page).of(platform::RecordedOp::Kind::Text);
  }
};

}  // namespace tiskalo::test
