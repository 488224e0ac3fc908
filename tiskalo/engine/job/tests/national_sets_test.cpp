// national_sets_test.cpp - every national character set, chosen before the
// file or by ESC R inside it, through the three routes a job can take: the
// PDF writer, the printer (the interpreter's vector PDF, as spooled) and the
// RTF writer (converted by LibreOffice). Poppler reads the text back, so
// each route is judged by what a reader of the document sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/job/engine_renderer.h"
#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/engine/pdf/pdf_job.h"
#include "tiskalo/engine/pdf/tests/pdf_tools.h"
#include "tiskalo/engine/rtf/rtf_job.h"
#include "tiskalo/platform/charset.h"
#include "tiskalo/platform/freetype_fonts.h"

namespace tiskalo {
namespace {

using test::HasTool;
using test::RunTool;

// The ten positions the ESC R sets replace.
const std::string kPositions = "@[\\]^`{|}~";

// Set 100: the code page 860 bytes it replaces.
std::string Set100Bytes() {
  std::string s;
  for (int b = 128; b < 256; ++b)
    if (Set100Replacement(static_cast<std::uint8_t>(b))) s += static_cast<char>(b);
  return s;
}

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// What `bytes` read in `set` (as ESC R stores it) say, in UTF-8.
std::string Expected(int set, const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    const std::uint8_t r = set == 100 ? Set100Replacement(b)
                                      : NationalReplacement(static_cast<std::uint8_t>(set), b);
    AppendUtf8(out, r ? platform::codePageToUnicode(set == 99 ? 1250 : 1252, r) : b);
  }
  return out;
}

struct Case {
  std::string name;   // also the file name
  int before;         // the set chosen before the file (0: none)
  std::string input;  // one line
  std::string text;   // what a reader sees
};

// For each set: chosen before the file, then switched off by ESC R 0 inside
// it; and chosen by ESC R after the first byte.
std::vector<Case> Cases() {
  const int sets[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 64, 99, 100};
  std::vector<Case> cases;
  for (int set : sets) {
    const std::string bytes = set == 100 ? Set100Bytes() : kPositions;
    const int stored = set == 9 ? 10 : set;
    const std::string escR = "\x1BR" + std::string(1, static_cast<char>(set));
    if (set != 9) {
      // Set 100 has no ASCII positions to show off: its bytes stay bytes of
      // the job's code page afterwards, so only the set itself is read back.
      std::string input = bytes;
      std::string text = Expected(stored, bytes);
      if (set != 100) {
        input += std::string("\x1BR\x00", 3) + " " + kPositions;
        text += " " + kPositions;
      }
      cases.push_back({"before" + std::to_string(set), stored, input + "\r\n", text});
    }
    cases.push_back({"inside" + std::to_string(set), 0, "x" + escR + bytes + "\r\n",
                     "x" + Expected(stored, bytes)});
  }
  return cases;
}

// The job as tiskal sets it up for a print file of a DOS program: the OEM
// code page, the set chosen (or none).
void Prepare(CPrinting& p, const Case& c) {
  p.m_bSilent = 1;
  p.m_nCharset = p.m_nCharsetUsed = 255;
  p.m_nNationalSet = static_cast<std::uint8_t>(c.before);
  p.FinishSwitchParse();
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\f' || s.back() == ' ')) s.pop_back();
  while (!s.empty() && (s.front() == '\n' || s.front() == ' ')) s.erase(s.begin());
  return s;
}

std::string TextOf(const std::string& pdf) { return Trimmed(RunTool("pdftotext " + pdf + " -")); }

enum class Route { Pdf, Printer, Rtf };

class NationalSets : public ::testing::Test {
 protected:
  // Writes the case's document by `route` into dir/<name>.<ext>.
  void Write(const Case& c, Route route, const std::string& ext) {
    CPrinting p(&fonts_);
    Prepare(p, c);
    ASSERT_TRUE(p.m_fileIn.OpenRead(dir_.Write(c.name + ".prn", c.input), false));
    ASSERT_TRUE(p.m_fileOut.OpenWrite(dir_.File(c.name + "." + ext)));
    const platform::DeviceCaps caps = platform::capsOf(ProfileOfJob(p, "", 600));
    bool ok = false;
    switch (route) {
      case Route::Pdf:
        ok = WriteJobPdf(p, caps, true);
        break;
      case Route::Printer: {
        EngineJobRenderer printer(spooler_, fonts_);
        ok = printer.WriteDocument(p, "", true);
        break;
      }
      case Route::Rtf:
        p.m_bJobRtf = 1;
        ok = WriteJobRtf(p, caps, true);
        break;
    }
    p.m_fileOut.Close();
    p.m_fileIn.Close();
    EXPECT_TRUE(ok) << c.name;
  }

  platform::FreeTypeFontProvider fonts_;
  test::TempFolder dir_;
  struct NoPrinters : PrinterService {
    std::vector<PrinterInfo> Printers() override { return {}; }
    std::optional<std::string> DefaultPrinter() override { return std::nullopt; }
    std::unique_ptr<RawJob> StartRawJob(const std::string&, const std::string&) override {
      return nullptr;
    }
    bool SubmitPdf(const std::string&, const std::string&, std::string_view,
                   const platform::DeviceMode&) override {
      return false;
    }
  } spooler_;
};

TEST_F(NationalSets, PdfWriterShowsTheLettersOfEverySet) {
  ZOLT_NEED_TOOL("pdftotext");
  for (const Case& c : Cases()) {
    Write(c, Route::Pdf, "pdf");
    test::ExpectValidPdf(dir_.File(c.name + ".pdf"));
    EXPECT_EQ(TextOf(dir_.File(c.name + ".pdf")), c.text) << c.name;
  }
}

TEST_F(NationalSets, PrinterShowsTheLettersOfEverySet) {
  ZOLT_NEED_TOOL("pdftotext");
  for (const Case& c : Cases()) {
    Write(c, Route::Printer, "pdf");
    EXPECT_EQ(TextOf(dir_.File(c.name + ".pdf")), c.text) << c.name;
  }
}

TEST_F(NationalSets, RtfShowsTheLettersOfEverySet) {
  ZOLT_NEED_TOOL("soffice");
  ZOLT_NEED_TOOL("pdftotext");
  std::string names;
  for (const Case& c : Cases()) {
    Write(c, Route::Rtf, "rtf");
    names += " " + c.name + ".rtf";
  }
  RunTool("cd " + dir_.Path() + " && soffice -env:UserInstallation=file://" + dir_.File("profile") +
          " --headless --convert-to pdf --outdir " + dir_.Path() + names);
  for (const Case& c : Cases()) EXPECT_EQ(TextOf(dir_.File(c.name + ".pdf")), c.text) << c.name;
}

}  // namespace
}  // namespace tiskalo
