// e2e_word_mail_test.cpp - ">Word" and ">e-mail" from the output menu on the
// demo company, with the real print bridge: the RTF beside the print file,
// opened by the configured word processor and read back by LibreOffice; the
// PDF handed to the desktop's mail client with an argument vector.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "zolt/core/output/report.h"
#include "zolt/core/output/tests/e2e_support.h"

namespace zolt::core::testing::e2e {
namespace {

// Adds scripts that record how the bridge calls an outside program, and the menu positions of the
// Word and e-mail items; each "Right" moves one item on, so the printer is one step, >PDF two,
// Word three and e-mail four.
class WordMailRouteE2e : public ReportE2eTest {
 protected:
  // A program that records its arguments, one per line, into `<name>.args`.
  std::string recorder(const std::string& name) {
    std::filesystem::create_directories(dir_ / "bin");
    const std::string path = (dir_ / "bin" / name).string();
    // The script writes to a ".tmp" file and then renames it, so argsOf(), which waits for the
    // ".args" file to exist, never reads a half-written list.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << path << ".args.tmp'\nmv '" << path
                        << ".args.tmp' '" << path << ".args'\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // Waits for a program started in the background to have run.
  static std::string argsOf(const std::string& program) {
    // Polls every 50 ms for at most 100 rounds, about five seconds; if the file never appears,
    // fileBytes() yields an empty string and the caller's comparison fails instead of hanging.
    for (int i = 0; i < 100 && !std::filesystem::exists(program + ".args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fileBytes(program + ".args");
  }
  static constexpr const char* kWordItem = "Right Right Right";
  static constexpr const char* kMailItem = "Right Right Right Right";
};

TEST_F(WordMailRouteE2e, WordItemWritesTheRtfAndOpensItInTheWordProcessor) {
  const std::string word = recorder("pisac");
  std::filesystem::create_directories(dir_ / "config/tiskalo");
  // The fixture points XDG_CONFIG_HOME at the test folder's "config", so this file is the bridge's
  // settings file and names the recorder as the word processor.
  std::ofstream(dir_ / "config/tiskalo/settings.ini") << "[Options]\nWordProcessor=" << word << "\n";
  settings("8");
  writeReport();
  const std::string printFile = varText("NAZIV");
  route(kWordItem);
  // The Word route adds "/RTF " after the stored switches, keeping their one-blank-after form.
  EXPECT_EQ(varText("M_TISKOV9"), kTestSwitches + "/RTF ");
  const std::string rtf = std::filesystem::path(printFile).replace_extension(".RTF").string();
  ASSERT_TRUE(std::filesystem::exists(rtf));
  // One line per argument: the recorder got exactly one, the absolute path of the RTF.
  EXPECT_EQ(argsOf(word), std::filesystem::absolute(rtf).string() + "\n");
  EXPECT_EQ(fileBytes(printFile), expectedReport()) << "the print file stays as it was";

  // From here the RTF is read back as a reader sees it: LibreOffice turns it into a PDF and
  // pdftotext extracts the text, so the letters and box lines are checked as characters, not
  // bytes.
  ASSERT_TRUE(haveTool("soffice")) << "libreoffice-writer-nogui is needed (scripts/install-deps.sh)";
  // A profile folder under the test directory keeps the conversion away from the user's own
  // LibreOffice profile.
  const ToolRun convert = runTool({"soffice", "-env:UserInstallation=file://" + (dir_ / "lo").string(), "--headless",
                                   "--convert-to", "pdf", "--outdir", (dir_ / "lo-out").string(), rtf});
  // soffice names its output after the input's stem, so "X.RTF" becomes "lo-out/X.pdf".
  const std::string pdf = (dir_ / "lo-out" / std::filesystem::path(rtf).filename()).replace_extension(".pdf").string();
  ASSERT_TRUE(std::filesystem::exists(pdf)) << convert.output;
  const ToolRun text = runTool({"pdftotext", "-enc", "UTF-8", "-layout", pdf, "-"});
  for (const char* line : {"RAČUN br. 17", "┌───────────────┐", "│ Šđčćž ŠĐČĆŽ", "└───────────────┘", "Kupac: Đuro Žagar"})
    EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
}

TEST_F(WordMailRouteE2e, EmailItemHandsThePdfToTheMailClient) {
  // Named xdg-email and put first on PATH below, so the bridge's call to the desktop mail tool
  // reaches the recorder.
  const std::string client = recorder("xdg-email");
  ScopedEnv path("PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH"));
  ScopedEnv runtime("XDG_RUNTIME_DIR", (dir_ / "run").string());
  std::filesystem::create_directories(dir_ / "run");
  // The recipients and subject of the station's mail settings file.
  std::ofstream("Tiskalo.ini") << "[EMAIL]\nTo=Ana Horvat <ana@kupac.hr>; nabava@kupac.hr\nSubject=Račun br. 17; \"hitno\"\n";
  settings("8");
  writeReport();
  // The name is typed as "racun 17"; the checks below expect "racun17", without the blank.
  route(kMailItem, "racun 17");
  EXPECT_EQ(varText("M_TISKOV9"), kTestSwitches + "/PDF /EMLUI ");
  // Once the client has its argument list, neither the copy nor a PDF is left in the "PDF" folder.
  EXPECT_FALSE(std::filesystem::exists("PDF/racun17")) << "the copy is deleted";
  EXPECT_FALSE(std::filesystem::exists("PDF/racun17.PDF")) << "mail output is not left in the shared folder";
  std::vector<std::string> args;
  std::istringstream lines(argsOf(client));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  // Seven lines: "--utf8", "--subject", the subject, "--attach", the file and the two addresses.
  ASSERT_EQ(args.size(), 7u) << argsOf(client);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4),
            (std::vector<std::string>{"--utf8", "--subject", "Račun br. 17; \"hitno\"", "--attach"}));
  EXPECT_EQ(std::filesystem::path(args[4]).filename(), "racun17.PDF");
  EXPECT_EQ(fileBytes(args[4]).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(args.begin() + 5, args.end()),
            (std::vector<std::string>{"ana@kupac.hr", "nabava@kupac.hr"}));
  // The text check runs only where pdftotext is installed; the Word test instead requires soffice.
  if (haveTool("pdftotext")) {
    const ToolRun text = runTool({"pdftotext", "-enc", "UTF-8", "-layout", args[4], "-"});
    EXPECT_NE(text.output.find("Kupac: Đuro Žagar"), std::string::npos) << text.output;
  }
}

}  // namespace
}  // namespace zolt::core::testing::e2e
