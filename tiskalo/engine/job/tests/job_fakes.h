// job_fakes.h - a recording renderer, scripted hooks and temp folders for
// job pass tests.
#pragma once

#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tiskalo/engine/job/job_pass.h"

namespace tiskalo::test {

// A folder of its own under the system temp folder, removed at the end.
class TempFolder {
 public:
  // Builds the folder with mkdtemp, which replaces the trailing X characters of the pattern in
  // place; that is why it is given data() of a local, writable copy rather than a literal.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tiskalo-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when the folder is already gone
    // or cannot be removed.
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }
  // Binary mode keeps "\r\n" and other bytes exactly as given. The temporary stream is flushed and
  // closed at the end of the statement, so the file is complete before its path is returned.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
    return File(name);
  }

 private:
  std::string path_;
};

// Sets access and modification time to the same whole second, so a test can make a file look
// unchanged or touched between passes.
inline void SetWriteTime(const std::string& path, int secondsSinceEpoch) {
  struct timeval times[2] = {{secondsSinceEpoch, 0}, {secondsSinceEpoch, 0}};
  ::utimes(path.c_str(), times);
}

// One entry per renderer call, kept in call order so tests can compare whole sequences.
struct RenderCall {
  std::string kind;  // "pages", "raw", "document", "mail", "open", "print"
  std::string printer;
  std::string file;   // input, or the written file
  // Read from m_fileIn's current position to its end, so a test sees exactly what the job left
  // unread for rendering.
  std::string bytes;  // input bytes seen from the open position
  bool containsEsc = false;
  int landscape = 0;
};

// Logs each call instead of printing, with a settable printer list and default printer.
class RecordingRenderer : public JobRenderer {
 public:
  std::vector<std::string> printers{"Kyocera", "Epson"};
  std::optional<std::string> defaultPrinter = std::string("Kyocera");
  // When set, RenderPages still records the call but then reports failure.
  bool spoolFails = false;
  // Called while a page job runs (an interpreter may set m_strInBand here).
  std::function<void(CPrinting&)> duringRender;
  std::vector<RenderCall> calls;

  // Returns 0 for an exact name match in printers; otherwise shows a message through the job and
  // returns 1.
  int FindPrinter(CPrinting& p, std::string& name) override {
    for (const auto& n : printers)
      if (n == name) return 0;
    p.ShowText("Unable to find printer " + name);
    return 1;
  }
  std::optional<std::string> DefaultPrinter() override { return defaultPrinter; }
  bool RenderPages(CPrinting& p, const std::string& printer, bool containsEsc, char separator,
                   std::vector<std::string>& pageFiles) override {
    (void)separator;
    // Recording reads the input to its end before duringRender runs, so the callback sees the
    // input already consumed.
    Record(p, "pages", printer, containsEsc);
    if (duringRender) duringRender(p);
    pageFiles.clear();
    if (spoolFails) return false;
    // Clearing m_bNoPages on success marks the job as having produced pages.
    p.m_bNoPages = 0;
    return true;
  }
  bool PrintRaw(CPrinting& p, const std::string& printer) override {
    Record(p, "raw", printer, false);
    return true;
  }
  bool WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) override {
    Record(p, "document", printer, containsEsc);
    // For a written document the entry holds the output path from m_fileOut instead of the input
    // path that Record stored.
    calls.back().file = p.m_fileOut.Path();
    // A PDF header line makes the written file non-empty.
    p.m_fileOut.Write("%PDF-1.4\n");
    p.m_bNoPages = 0;
    return true;
  }
  bool SendMail(CPrinting&, const std::vector<std::string>& files) override {
    // Keeps only the first file, or an empty name when the list is empty, as in a mail-only job.
    calls.push_back({"mail", "", files.empty() ? "" : files[0]});
    return true;
  }
  void OpenWritten(CPrinting&, const std::string& file, const std::string& printer,
                   bool print) override {
    calls.push_back({print ? "print" : "open", printer, file});
  }

  // Just the kinds, in call order, for comparing the sequence of calls in one expression.
  std::vector<std::string> Kinds() const {
    std::vector<std::string> k;
    for (const auto& c : calls) k.push_back(c.kind);
    return k;
  }

 private:
  void Record(CPrinting& p, const char* kind, const std::string& printer, bool esc) {
    RenderCall call{kind, printer, p.m_fileIn.Path(), "", esc, p.m_bLandscape};
    // ReadByte returns a negative value at the end of the input, which ends the loop; the input is
    // left fully consumed.
    for (int b; (b = p.m_fileIn.ReadByte()) >= 0;) call.bytes += static_cast<char>(b);
    calls.push_back(call);
  }
};

class ScriptedHooks : public JobHooks {
 public:
  // Sums the requested pauses instead of sleeping; onSleep lets a test change a file between
  // polls.
  std::chrono::milliseconds slept{0};
  std::function<void()> onSleep;
  // Returned by CheckUnloadRequest; tests set 0 to make a pass return 0.
  int unload = 1;
  std::vector<std::string> inBand;
  int filesEnded = 0;
  bool failRemove = false;
  std::vector<std::string> removeTried;

  int CheckUnloadRequest() override { return unload; }
  void Sleep(std::chrono::milliseconds ms) override {
    slept += ms;
    if (onSleep) onSleep();
  }
  // A fixed local time, so any name or text the job derives from the clock is predictable.
  std::tm LocalTime() override {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
  }
  // Understands "/LAND" and "/PDF" only: enough to see when a block applies.
  void ApplyInBand(CPrinting& p, const std::string& text) override {
    inBand.push_back(text);
    if (text.find("/LAND") != std::string::npos) p.m_bLandscape = 1;
    if (text.find("/PDF") != std::string::npos) p.m_bPdf = 1;
  }
  void EndOfFile(CPrinting&, bool) override { ++filesEnded; }
  // Records every attempt; with failRemove it reports failure without touching the file, otherwise
  // the base hook does the removal.
  bool RemoveFile(const std::string& path) override {
    removeTried.push_back(path);
    return failRemove ? false : JobHooks::RemoveFile(path);
  }
};

// Collects the messages of a job context.
class CollectingUi : public UserInterface {
 public:
  std::vector<std::string> shown;
  void Show(const std::string& text) override { shown.push_back(text); }
};

}  // namespace tiskalo::test
