// pdf_tools.h - test helpers: print files through WritePdf, and the outside
// checkers (qpdf, poppler, zbar) run on the result.
//
// The page imitated is Letter paper at 720 dpi without unprintable edges, so
// the text area is 8 inches (scale 100 %) and the left edge is 1 point:
// column c starts at 1 + 7.2 c points in 10 cpi.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/printer_profile.h"

namespace tiskalo::test {

inline bool HasTool(const char* name) {
  return access((std::string("/usr/bin/") + name).c_str(), X_OK) == 0;
}

#define ZOLT_NEED_TOOL(name) \
  if (!::tiskalo::test::HasTool(name)) GTEST_SKIP() << name << " is not installed"

// Output (standard output and error together) of a command made of words
// without shell characters.
inline std::string RunTool(const std::string& command) {
  std::string out;
  FILE* f = popen((command + " 2>&1").c_str(), "r");
  if (!f) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
  pclose(f);
  return out;
}

inline platform::DeviceCaps LetterCaps() {
  platform::PrinterProfile p;
  p.dpiX = p.dpiY = 720;
  p.paperWidth = 2159;
  p.paperHeight = 2794;
  p.marginLeft = p.marginTop = p.marginRight = p.marginBottom = 0;
  return platform::capsOf(p);
}

class PdfTempDir {
 public:
  PdfTempDir() {
    char pattern[] = "/tmp/zolt-pdf-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~PdfTempDir() { std::filesystem::remove_all(path_); }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, std::string_view bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }
  std::string Folder() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// qpdf --check must be clean and poppler must read the file without errors
// (it refuses a document without pages, which the writer never leaves).
inline void ExpectValidPdf(const std::string& pdf) {
  if (HasTool("qpdf")) {
    std::string check = RunTool("qpdf --check " + pdf);
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  }
  if (HasTool("pdfinfo")) {
    for (const char* tool : {"pdfinfo", "pdffonts", "pdftotext -layout"}) {
      std::string cmd = std::string(tool) + " " + pdf + (std::string(tool).rfind("pdftotext", 0) == 0 ? " -" : "");
      std::string out = RunTool(cmd);
      EXPECT_EQ(out.find("Syntax Error"), std::string::npos) << tool << ":\n" << out;
      EXPECT_EQ(out.find("Syntax Warning"), std::string::npos) << tool << ":\n" << out;
    }
  }
}

// Writes `input` as "job.prn" in `dir`, runs WritePdf on it into "job.pdf",
// checks the file with the outside tools and returns its name.
inline std::string RenderPdf(CPrinting& job, const PdfTempDir& dir, std::string_view input,
                             const PdfWriteOptions& options = {},
                             const platform::DeviceCaps& caps = LetterCaps()) {
  std::string in = dir.Write("job.prn", input);
  std::string out = dir.Path("job.pdf");
  EXPECT_TRUE(job.m_fileIn.OpenRead(in, false));
  EXPECT_TRUE(job.m_fileOut.OpenWrite(out));
  EXPECT_EQ(WritePdf(job, caps, options), 1);
  job.m_fileIn.Close();
  job.m_fileOut.Close();
  ExpectValidPdf(out);
  return out;
}

// The content streams of a PDF, uncompressed (qpdf's QDF form).
inline std::string Uncompressed(const std::string& pdf) {
  std::string qdf = pdf + ".qdf";
  RunTool("qpdf --qdf --object-streams=disable " + pdf + " " + qdf);
  return ReadFile(qdf);
}

inline int PageCountOf(const std::string& pdf) {
  std::string info = RunTool("pdfinfo " + pdf);
  auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

}  // namespace tiskalo::test
