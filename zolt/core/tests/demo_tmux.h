// demo_tmux.h - the common set-up of the end-to-end tests that drive a
// program of the build (zolt23w unless told otherwise) under tmux on a private
// copy of the test demo, with the programs of the build first on the PATH and
// tables read back through python3-dbf. Every module's tmux test derives from
// DemoTmuxTest (library zolt_core_test_support).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/core/tests/run_command.h"

namespace zolt::core::testing {

class DemoTmuxTest : public ::testing::Test {
 protected:
  // Skips without tmux or python3-dbf (and pdftotext when asked); copies the
  // demo into a folder named by `tag`; `program` is the build's program the
  // test drives. Callers return when IsSkipped().
  void prepare(const std::string& tag, bool needsPdftotext = false, const std::string& program = "zolt23w");
  // Drive letters mapped to folders of the test's own (created), e.g. {"A"}:
  // the server the driver starts later inherits them.
  void mapDrives(const std::vector<std::string>& letters);
  void TearDown() override;

  std::string pane() { return tmux_->pane(s_); }
  // Keys and text, each followed by `pace_` so that the screen has answered
  // before the next.
  void send(const std::string& keys) {
    tmux_->send(s_, keys);
    std::this_thread::sleep_for(pace_);
  }
  void type(const std::string& text) {
    tmux_->type(s_, text);
    std::this_thread::sleep_for(pace_);
  }
  // A field typed over (the field emptied first), then Enter.
  void field(const std::string& text) {
    send("C-y");
    type(text);
    send("Enter");
  }
  bool waitFor(const std::string& text, bool present = true) { return tmux_->waitFor(s_, text, present); }
  // A lone Escape is told from the start of a key sequence by a short pause.
  void esc();
  // The number the screen shows after `label` ("Broj fakture:"), 0 when none.
  int proposed(const std::string& label);
  // From the invoice number prompt: a new invoice to partner `partner`, the
  // header's proposals kept and the first seller taken, up to its empty lines.
  void newInvoiceHeader(const std::string& partner = "1");
  // In a document's lines: a new line of `code`, the bar's "Da", the name and
  // price kept, `qty` and `discount` typed, "Da"; a stock warning answered.
  void typeLine(const std::string& code, const std::string& qty, const std::string& discount = "0");
  // After a new invoice's lines (Esc pressed): the footer box, its document
  // and cash discounts typed over when given ("" keeps the proposal), the
  // footer text "01"; ends at its footer lines, before the save.
  void newInvoiceFooter(const std::string& documentDiscount = "", const std::string& cashDiscount = "");
  // `text` shown (or gone) within a few of the driver's waits: postings and
  // prints under load. A box saying an index was rebuilt (a station cut off
  // inside a pack) is answered meanwhile.
  bool waitLong(const std::string& text, bool present = true);
  std::filesystem::path dbf() const { return dir_ / "demo" / "JADRAN" / "DBF"; }
  // From the output menu: ">PDF" under `name`; the PDF once the bridge has
  // written it (empty when it never came), checked with qpdf.
  std::filesystem::path toPdf(const std::string& name);
  static std::string pdfText(const std::filesystem::path& pdf);
  // A python3-dbf expression over the live rows `rows` (or the table `t`) of
  // a table of the demo company's folder.
  std::string py(const std::string& table, const std::string& expression);

  std::string s_ = "t";
  std::chrono::milliseconds pace_{0};
  std::string program_;
  std::filesystem::path dir_;
  std::unique_ptr<platform::console::testing::TmuxDriver> tmux_;
};

}  // namespace zolt::core::testing
