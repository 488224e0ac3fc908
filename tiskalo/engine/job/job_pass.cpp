// job_pass.cpp - the job pass over the input files.
#include "tiskalo/engine/job/job_pass.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "tiskalo/engine/dir_read.h"
#include "tiskalo/engine/job/output_name.h"
#include "tiskalo/engine/render/device_settings.h"

namespace tiskalo {

namespace {

constexpr int kEsc = 27;

void Message(CPrinting& p, int id, std::string_view english,
             std::initializer_list<std::string> args = {}) {
  p.ShowText(FormatText(p.MessageText(id, english), args));
}

// How one file ended. Failed: not done, the message shown; the file is
// left as it is, like Next.
enum class FileEnd { Next, Finished, Failed, EndPass };

struct PassState {
  CPrinting& p;
  JobHooks& hooks;
  JobRenderer& renderer;
  HandledFiles& handled;
  int passResult = 1;
  bool inputReplaced = false;  // the file's own name now holds its output
};

// Waits until the file's length stays the same over 10·n polls.
bool WaitUntilComplete(PassState& s, const std::string& path) {
  std::int64_t previous = -1;
  for (long long i = 0; i < 10LL * s.p.m_nDelay; ++i) {
    s.hooks.Sleep(kDelayPoll);
    // A file still empty is not complete yet: it is never deleted here.
    if (!OpenInput(s.p, path, false)) return false;
    std::int64_t length = s.p.m_fileIn.Length();
    s.p.m_fileIn.Close();
    if (previous >= 0 && length != previous) return false;
    previous = length;
  }
  return true;
}

// A file the pass cannot take now. A resident pass looks at it again later;
// a one-shot run has no later, so it says why and fails.
FileEnd Unreadable(PassState& s, const std::string& path) {
  CPrinting& p = s.p;
  if (p.m_bResident) return FileEnd::Next;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_size == 0)
    p.ShowText("Input file " + path + " is empty");
  else
    p.ShowText("Cannot read input file " + path);
  return FileEnd::Failed;
}

struct JobFlags {
  int selectPrinter = 0;
  int selectDestination = 0;
  std::string printer;
  bool containsEsc = false;
};

// Reads the first 21 steps of the open input; applies a switch block.
void ReadLeadingBlock(PassState& s, JobFlags& flags) {
  CPrinting& p = s.p;
  for (int step = 0; step < kInBandSteps; ++step) {
    int b = p.m_fileIn.ReadByte();
    if (b < 0) break;
    if (b != kEsc) continue;
    flags.containsEsc = true;
    if (p.m_fileIn.ReadByte() != '"') continue;
    std::string text;
    if (ReadInBandBlock(p, text, nullptr) == 1) {
      std::string block = p.m_strInBand;
      p.m_strInBand.clear();
      s.hooks.ApplyInBand(p, block);
      flags.selectPrinter = p.m_bSelectPrinter;
      flags.selectDestination = p.m_bSelectDestination;
      flags.printer = p.m_szPrinter;
    }
  }
  p.m_fileIn.Close();
}

// Chooses the printer of the job. Next: skip the file; EndPass: stop.
std::optional<FileEnd> ChooseDestination(PassState& s, JobFlags& flags, const SADirEntry& file) {
  CPrinting& p = s.p;
  p.m_bJobRtf = p.m_bRtf;
  p.m_bJobPdf = p.m_bPdf;
  auto cancelled = [&]() {
    s.handled.Add(file.path, file.written);
    return FileEnd::Next;
  };
  if (flags.selectDestination) {
    int start = p.m_nMailMode ? 2 : (p.m_bPdf || p.m_bRtf) ? 1 : 0;
    DialogResult r = s.hooks.DestinationDialog(p, start);
    if (r == DialogResult::Cancelled) return cancelled();
    if (r == DialogResult::Chosen) {
      flags.selectDestination = flags.selectPrinter = 0;
      flags.printer = p.m_szPrinter;
    }
  }
  p.m_nCopies = 1;
  bool chosenInDialog = false;
  if (flags.selectPrinter) {
    p.m_bDialogOpen = 1;
    DialogResult r = s.hooks.PrintDialog(p, flags.printer);
    p.m_bDialogOpen = 0;
    if (r == DialogResult::Cancelled) return cancelled();
    chosenInDialog = r == DialogResult::Chosen;
  }
  // A tray instance stays, disabled, instead of vanishing from the tray.
  auto failure = [&]() {
    p.SetTrayState(1);
    ++p.m_nJobsFailed;
    s.passResult = p.m_bTray ? 1 : 0;
    return FileEnd::EndPass;
  };
  if (chosenInDialog) {
    // the dialog's printer and copies
  } else if (!flags.printer.empty()) {
    if (s.renderer.FindPrinter(p, flags.printer) != 0) return failure();
  } else if (p.m_bJobPdf || p.m_bJobRtf) {
    // A written document needs no printer: its page is the job's paper, and
    // printing it afterwards without a name goes to the default printer
    // anyway. The spooler is not asked.
  } else if (auto d = s.renderer.DefaultPrinter()) {
    flags.printer = *d;
  } else if (!(p.m_bJobPdf || p.m_bJobRtf || p.m_bToFile)) {
    // Written files need no printer: a generic page serves as reference.
    Message(p, 7, "You have no default printer!");
    return failure();
  }
  p.m_nOrientation = p.m_bLandscape ? 2 : 1;
  p.m_nBin = 0;
  p.m_nDuplex = 0;
  return std::nullopt;
}

void DeletePageFiles(PassState& s, const std::vector<std::string>& files) {
  CPrinting& p = s.p;
  for (const auto& f : files) {
    if (f.empty() || s.hooks.RemoveFile(f)) continue;
    Message(p, 10, "cannot delete temp file");
  }
}

// Mail output is written into a private folder (mode 0700), not beside the
// input on a shared drive; empty when none can be made.
std::string PrivateMailFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  for (std::string root : {std::string(runtime && *runtime == '/' ? runtime : ""), std::string("/tmp")}) {
    if (root.empty()) continue;
    std::string pattern = root + "/tiskalo-mail-XXXXXX";
    if (!::mkdtemp(pattern.data())) continue;
    // Files handed to a mail client stay behind; a week later they go.
    std::error_code ec;
    const auto weekAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 7);
    for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
      struct stat st{};
      if (e.path().filename().string().rfind("tiskalo-mail-", 0) != 0 || ::lstat(e.path().c_str(), &st) != 0 ||
          !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || e.last_write_time(ec) > weekAgo)
        continue;
      std::filesystem::remove_all(e.path(), ec);
    }
    return pattern;
  }
  return {};
}

FileEnd WriteDocumentJob(PassState& s, JobFlags& flags) {
  CPrinting& p = s.p;
  bool rtf = p.m_bJobRtf != 0;
  if (rtf)
    p.m_bJobPdf = 0;
  else
    p.m_bJobRtf = 0;
  std::string name;
  const std::string ext = rtf ? ".RTF" : ".PDF";
  std::string base = OutputBase(p.m_fileIn.Path(), p.m_szOutputPath, s.hooks.LocalTime());
  std::string mailFolder;
  if (p.m_nJobMailMode != 0 && !(mailFolder = PrivateMailFolder()).empty())
    base = mailFolder + "/" + std::filesystem::path(OutputBase(p.m_fileIn.Path(), "", s.hooks.LocalTime()))
                                  .filename()
                                  .string();
  auto dropMailOutput = [&]() {
    if (mailFolder.empty()) return;
    s.hooks.RemoveFile(name);
    ::rmdir(mailFolder.c_str());
  };
  // An input already named like its output ("x.PDF"): the document is written
  // beside it and then takes that name, so the user gets the name asked for.
  std::string replaced;
  if (p.m_fileIn.SameFileAs(base + ext)) {
    replaced = base + ext;
    name = replaced + ".part" + std::to_string(::getpid());
    if (!p.m_fileOut.OpenWrite(name)) {
      p.ShowText(p.MessageText(9, "Cannot create output file ") + name);
      p.m_fileIn.Close();
      return FileEnd::Failed;
    }
  } else if (!OpenOutputSeries(p.m_fileOut, base, ext, name)) {
    const std::string why = OutputFolderFault(name);
    p.ShowText(p.MessageText(9, "Cannot create output file ") + name + (why.empty() ? "" : ": " + why));
    p.m_fileIn.Close();
    if (!mailFolder.empty()) ::rmdir(mailFolder.c_str());
    return FileEnd::Failed;
  }
  bool ok = s.renderer.WriteDocument(p, flags.printer, flags.containsEsc);
  p.m_fileOut.Close();
  p.m_fileIn.Close();
  if (!replaced.empty()) {
    if (!ok || p.m_nJobMailMode != 0) {
      // Mail sends the written file and deletes it: the input stays.
    } else if (::rename(name.c_str(), replaced.c_str()) == 0) {
      name = replaced;
      s.inputReplaced = true;
    } else {
      p.ShowText(p.MessageText(9, "Cannot create output file ") + replaced);
      ok = false;
    }
    if (!ok) s.hooks.RemoveFile(name);
  }
  if (!ok) {
    dropMailOutput();
    return FileEnd::Failed;
  }
  if (p.m_bNoPages) {
    dropMailOutput();
    return FileEnd::Finished;
  }
  if (p.m_nJobMailMode != 0) {
    if (!s.renderer.SendMail(p, {name})) {
      // Not sent: the output stays for the user to send by hand.
      p.ShowText("The output was not sent; it is kept in " + name);
      return FileEnd::Failed;
    }
    // The desktop's mail client (mode 2) reads the file after the hand-over
    // has returned: it stays in its private folder.
    if (p.m_nJobMailMode == 2) return FileEnd::Finished;
    if (!s.hooks.RemoveFile(name)) p.ShowText(p.MessageText(10, "Cannot delete temp file ") + name);
    if (!mailFolder.empty()) ::rmdir(mailFolder.c_str());
  } else if (!p.m_bToFile) {
    s.renderer.OpenWritten(p, name, flags.printer, p.m_bPrintAfter != 0);
  }
  return FileEnd::Finished;
}

FileEnd RunFile(PassState& s, const SADirEntry& file) {
  CPrinting& p = s.p;
  const std::string& path = file.path;
  if (!path.empty() && s.handled.Seen(path, file.written)) return FileEnd::Next;
  if (p.m_nDelay > 0 && !path.empty() && !WaitUntilComplete(s, path)) {
    if (p.m_bResident) return FileEnd::Next;
    p.ShowText("Input file " + path + " is still being written");
    return FileEnd::Failed;
  }

  JobFlags flags{p.m_bSelectPrinter, p.m_bSelectDestination, p.m_szPrinter, false};
  bool opened = !path.empty() && OpenInput(p, path);
  if (!opened && !p.m_bMailOnly) return Unreadable(s, path);
  if (opened) ReadLeadingBlock(s, flags);

  p.SetTrayState(3);
  p.m_nJobMailMode = p.m_nMailMode;
  if (p.m_bMailOnly) {
    if (!p.m_bDeleteInput && !path.empty()) s.handled.Add(path, file.written);
    // A file that was not sent is neither deleted by "/DEL" nor counted as done.
    bool sent =
        s.renderer.SendMail(p, path.empty() ? std::vector<std::string>{} : std::vector{path});
    return sent ? FileEnd::Finished : FileEnd::Failed;
  }

  if (auto end = ChooseDestination(s, flags, file)) return *end;

  if (!OpenInput(p, path)) return Unreadable(s, path);
  if (!p.m_bDeleteInput) s.handled.Add(path, file.written);
  p.m_nPageStart = 0;
  p.m_nCopiesLeft = p.m_nCopies;
  p.m_bNoPages = 1;

  // Every route but RAW lays the file out on the job's paper.
  const bool raw = p.m_bRaw && !p.m_bJobRtf && !p.m_bJobPdf;
  if (std::string why = PaperRefusal(p.m_page); !raw && !why.empty()) {
    p.ShowText(why);
    p.m_fileIn.Close();
    return FileEnd::Failed;
  }
  if (p.m_bJobRtf || p.m_bJobPdf) return WriteDocumentJob(s, flags);
  if (p.m_bRaw) {
    bool spooled = s.renderer.PrintRaw(p, flags.printer);
    p.m_fileIn.Close();
    return spooled ? FileEnd::Finished : FileEnd::Failed;
  }
  std::vector<std::string> pageFiles;
  char separator = p.m_nJobMailMode != 0 ? '#' : '_';
  bool spooled = s.renderer.RenderPages(p, flags.printer, flags.containsEsc, separator, pageFiles);
  p.m_fileIn.Close();
  if (!spooled) {
    p.SetTrayState(1);
    ++p.m_nJobsFailed;
    s.passResult = 1;
    return FileEnd::EndPass;
  }
  bool sent = true;
  if (!p.m_bNoPages && p.m_nJobMailMode != 0) {
    sent = s.renderer.SendMail(p, pageFiles);
    DeletePageFiles(s, pageFiles);
  }
  return sent ? FileEnd::Finished : FileEnd::Failed;
}

// "/DEL" after a job. A file that cannot be deleted is listed as handled and
// reported once, so that a resident pass does not print it again and again.
void DeleteInput(PassState& s, const SADirEntry& file) {
  if (!s.p.m_bDeleteInput || file.path.empty() || s.inputReplaced) return;
  if (s.hooks.RemoveFile(file.path)) return;
  s.handled.Add(file.path, file.written);
  s.p.ShowText("Cannot delete input file " + file.path);
}

}  // namespace

bool JobHooks::RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

int OpenInput(CPrinting& p, const std::string& path, bool deleteEmpty) {
  if (!p.m_fileIn.OpenRead(path, true)) return 0;
  if (p.m_fileIn.ReadByte() >= 0) {
    p.m_fileIn.Seek(0);
    return 1;
  }
  p.m_fileIn.Close();
  if (deleteEmpty && p.m_bDeleteInput) ::unlink(path.c_str());
  return 0;
}

int ProcessJobs(CPrinting& p, JobHooks& hooks, JobRenderer& renderer, HandledFiles& handled) {
  hooks.RememberCaller(p);
  if (!hooks.CheckUnloadRequest()) return 0;
  if (!p.m_bEnabled) return 1;

  auto cut = p.m_szInput.find_last_of("\\/");
  std::string folder, pattern = p.m_szInput;
  if (cut != std::string::npos && cut + 1 < p.m_szInput.size()) {
    folder = p.m_szInput.substr(0, cut + 1);
    pattern = p.m_szInput.substr(cut + 1);
  }
  folder = folder.empty() ? std::string(".") : NativePath(folder);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  CSADirRead scan;
  std::vector<SADirEntry> files;
  if (!pattern.empty() && scan.SetBaseFolder(folder) && scan.ListFiles(pattern))
    files = scan.Files();
  p.m_nFilesFound += static_cast<int>(files.size());
  if (p.m_bMailOnly && files.empty()) files.push_back(SADirEntry{});

  PassState s{p, hooks, renderer, handled};
  for (const auto& file : files) {
    s.inputReplaced = false;
    FileEnd end = RunFile(s, file);
    if (end == FileEnd::Failed) ++p.m_nJobsFailed;
    if (end == FileEnd::Finished) DeleteInput(s, file);
    if (end == FileEnd::Finished && p.m_bRestoreFocus) {
      p.SetTrayState(6);
      if (!hooks.RestoreFocus(p)) {
        hooks.EndOfFile(p, true);
        return 0;
      }
    }
    hooks.EndOfFile(p, end == FileEnd::Finished);
    if (end == FileEnd::EndPass) return s.passResult;
  }
  return 1;
}

}  // namespace tiskalo
