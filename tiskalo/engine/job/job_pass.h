// job_pass.h - one pass over the input: find, wait for, open and route files.
//
// ProcessJobs expands m_szInput (folder and Windows pattern; "\" or "/"
// separate) into files, skips those already handled, waits for a growing
// file with "/DELAYn", opens each file exclusively, applies an in-band switch
// block found in its first 21 bytes, chooses the destination (print dialog,
// named or default printer, PDF, RTF, per-page files, RAW, e-mail), renders
// it and finishes the job (mail, opening or printing the written file,
// deleting the input). The pass depends on two interfaces: JobHooks (the
// shell: unload requests, clock, in-band switches, dialogs) and JobRenderer
// (the destinations).
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tiskalo/engine/job/handled_files.h"
#include "tiskalo/engine/printing.h"

namespace tiskalo {

inline constexpr int kInBandSteps = 21;
inline constexpr std::chrono::milliseconds kDelayPoll{96};

enum class DialogResult { Chosen, Cancelled, Unavailable };

class JobHooks {
 public:
  virtual ~JobHooks() = default;
  // 0 when this instance has been asked to unload.
  virtual int CheckUnloadRequest() { return 1; }
  virtual void Sleep(std::chrono::milliseconds ms) = 0;
  virtual std::tm LocalTime() = 0;
  // A switch block (m_strInBand) found among the first bytes of the file.
  virtual void ApplyInBand(CPrinting& p, const std::string& text) = 0;
  // The file is done with (`finished`: the job ran to its end); a block the
  // interpreter found later is in m_strInBand.
  virtual void EndOfFile(CPrinting& p, bool finished) = 0;
  // Deletes an input or temporary file; false when it is still there.
  virtual bool RemoveFile(const std::string& path);
  // Destination dialog: sets m_bJobPdf, m_bJobRtf, m_nJobMailMode.
  virtual DialogResult DestinationDialog(CPrinting&, int /*start*/) {
    return DialogResult::Unavailable;
  }
  // Print dialog: the chosen printer and m_nCopies.
  virtual DialogResult PrintDialog(CPrinting&, std::string& /*printer*/) {
    return DialogResult::Unavailable;
  }
  // "/FOCUS": the window in front as the pass starts is the caller's; after
  // each job it is brought forward again. 0: an unload request came while
  // watching.
  virtual void RememberCaller(CPrinting&) {}
  virtual int RestoreFocus(CPrinting&) { return 1; }
};

class JobRenderer {
 public:
  virtual ~JobRenderer() = default;
  // 0 when the printer can be used (`name` may become the queue's name);
  // else 1, the message shown.
  virtual int FindPrinter(CPrinting& p, std::string& name) = 0;
  virtual std::optional<std::string> DefaultPrinter() = 0;
  // Draws m_fileIn (open at its start) on `printer`, or into per-page files
  // named with `separator` when m_nJobMailMode or m_bToFile is set; their
  // names go to `pageFiles`. False when the spooler refused the job (the
  // message shown). `containsEsc`: the first bytes held an ESC.
  virtual bool RenderPages(CPrinting& p, const std::string& printer, bool containsEsc,
                           char separator, std::vector<std::string>& pageFiles) = 0;
  // m_fileIn unchanged to the printer; false after a spooler error.
  virtual bool PrintRaw(CPrinting& p, const std::string& printer) = 0;
  // Renders m_fileIn into the open m_fileOut as PDF or RTF (m_bJobRtf).
  // False when the output could not be written.
  virtual bool WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) = 0;
  // Sends files by e-mail with m_nJobMailMode; false when it could not.
  virtual bool SendMail(CPrinting& p, const std::vector<std::string>& files) = 0;
  // Opens a written file with its program, or with `print` prints it on
  // `printer` (never changing the user's default printer).
  virtual void OpenWritten(CPrinting& p, const std::string& file, const std::string& printer,
                           bool print) = 0;
};

// Opens `path` into m_fileIn exclusively and checks that a byte can be read.
// An empty file is closed and, with "/DEL" and `deleteEmpty`, deleted.
int OpenInput(CPrinting& p, const std::string& path, bool deleteEmpty = true);

// One pass. 1: ended normally; 0: unload requested, no default printer, or
// a printer failure outside tray mode.
int ProcessJobs(CPrinting& p, JobHooks& hooks, JobRenderer& renderer,
                HandledFiles& handled = ProcessHandledFiles());

}  // namespace tiskalo
