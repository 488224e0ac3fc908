// cups_service.cpp - printers, RAW and PDF jobs through libcups.
#include "tiskalo/engine/render/cups_service.h"

#include <cups/cups.h>

#include <map>
#include <mutex>

namespace tiskalo {

namespace {

// The jobs of this process whose document is still being sent, by id.
std::mutex g_openJobsMutex;
// Each job id maps to its printer. StartJob adds the entry, and Finish, Cancel or a failed start
// removes it. CancelOpenCupsJobs cancels whatever is still listed.
std::map<int, std::string> g_openJobs;

void Opened(int id, const std::string& printer) {
  std::lock_guard lock(g_openJobsMutex);
  g_openJobs[id] = printer;
}

void Closed(int id) {
  std::lock_guard lock(g_openJobsMutex);
  g_openJobs.erase(id);
}

// A job of one document, written in pieces.
class CupsJob : public RawJob {
 public:
  CupsJob(std::string printer, int id) : printer_(std::move(printer)), id_(id) {}
  // Destroying an unfinished job cancels it, so a dropped job never stays open on the server.
  ~CupsJob() override {
    if (open_) Cancel();
  }
  bool Write(std::string_view bytes) override {
    // CUPS answers HTTP_STATUS_CONTINUE while it accepts more document data. Any other status
    // counts as a failed write.
    return cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) ==
           HTTP_STATUS_CONTINUE;
  }
  bool Finish() override {
    // open_ is cleared before finishing, so a failed finish is not followed by a Cancel from the
    // destructor. The id is removed whatever the outcome.
    open_ = false;
    const bool ok = cupsFinishDocument(CUPS_HTTP_DEFAULT, printer_.c_str()) == IPP_STATUS_OK;
    Closed(id_);
    return ok;
  }
  void Cancel() override {
    if (!open_) return;
    open_ = false;
    // The open document request is closed first on the default connection, then the job is
    // cancelled by its id.
    cupsFinishDocument(CUPS_HTTP_DEFAULT, printer_.c_str());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer_.c_str(), id_, 0);
    Closed(id_);
  }

 private:
  std::string printer_;
  int id_;
  bool open_ = true;
};

std::unique_ptr<CupsJob> StartJob(const std::string& printer, const std::string& title,
                                  const char* format, int numOptions, cups_option_t* options) {
  int id = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), numOptions, options);
  // cupsCreateJob gives 0 when the job cannot be created, and no entry is made in that case.
  if (id <= 0) return nullptr;
  // The job is registered before its document starts, so a cancel at signal time also reaches a
  // job whose document start is still in progress.
  Opened(id, printer);
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), id, title.c_str(), format, 1) !=
      HTTP_STATUS_CONTINUE) {
    // A job that was created but could not start its document is cancelled and unregistered, and
    // the caller gets null.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), id, 0);
    Closed(id);
    return nullptr;
  }
  return std::make_unique<CupsJob>(printer, id);
}

}  // namespace

void CancelOpenCupsJobs() {
  // The lock is held across the cancels. Clearing the map makes a later Closed from Finish or
  // Cancel erase nothing.
  std::lock_guard lock(g_openJobsMutex);
  // The calling thread's own connection: the job's may be in the middle of
  // a document.
  for (const auto& [id, printer] : g_openJobs) cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), id, 0);
  g_openJobs.clear();
}

std::vector<PrinterInfo> CupsPrinterService::Printers() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<PrinterInfo> out;
  for (int i = 0; i < count; ++i) {
    // Instances of a queue are skipped, so each queue appears once, under its plain name.
    if (dests[i].instance) continue;
    PrinterInfo p;
    p.name = dests[i].name;
    if (const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options))
      p.port = uri;
    p.isDefault = dests[i].is_default != 0;
    out.push_back(std::move(p));
  }
  // The names and URIs were copied into std::string before the destination array is freed.
  cupsFreeDests(count, dests);
  return out;
}

std::optional<std::string> CupsPrinterService::DefaultPrinter() {
  // Every call lists all destinations again. Without a marked default the result is empty.
  for (const auto& p : Printers())
    if (p.isDefault) return p.name;
  return std::nullopt;
}

std::unique_ptr<RawJob> CupsPrinterService::StartRawJob(const std::string& printer,
                                                        const std::string& title) {
  return StartJob(printer, title, CUPS_FORMAT_RAW, 0, nullptr);
}

std::unique_ptr<RawJob> CupsPrinterService::StartPdfJob(const std::string& printer,
                                                        const std::string& title,
                                                        const platform::DeviceMode& mode) {
  int n = 0;
  cups_option_t* options = nullptr;
  auto add = [&](const char* name, const std::string& value) {
    // Empty values are left out, so a mode field whose mapping gives an empty string adds no
    // option.
    if (!value.empty()) n = cupsAddOption(name, value.c_str(), n, &options);
  };
  add("media", MediaOfPaper(mode.paperSize));
  add("orientation-requested", OrientationOf(mode.orientation));
  add("sides", SidesOfDuplex(mode.duplex));
  add("media-source", MediaSourceOfBin(mode.defaultSource));
  add("copies", "1");
  std::unique_ptr<CupsJob> job = StartJob(printer, title, CUPS_FORMAT_PDF, n, options);
  // cupsCreateJob has already sent the options, so they are freed right after StartJob whether or
  // not it succeeded.
  cupsFreeOptions(n, options);
  return job;
}

bool CupsPrinterService::SubmitPdf(const std::string& printer, const std::string& title,
                                   std::string_view pdf, const platform::DeviceMode& mode) {
  std::unique_ptr<RawJob> job = StartPdfJob(printer, title, mode);
  if (!job) return false;
  // A failed write cancels the job rather than submitting a partial PDF.
  if (!job->Write(pdf)) {
    job->Cancel();
    return false;
  }
  return job->Finish();
}

}  // namespace tiskalo
